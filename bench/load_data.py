# Load 10 MB of data: the same records as load_data.tav reads, as JSON (words and dates
# are strings there).
import json
import os

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "bench", "data",
                    "load_data.json")
with open(path) as f:
    data = json.load(f)
print(len(data))
