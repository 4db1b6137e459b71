# Split 20 MB of CSV into fields: the same work as csv_parse.tav, with str.split per line.
lines = []
for i in range(1024):
    lines.append(f"{i},user{i * 37 % 1000},{i * 7919 % 100000},city{i % 97},"
                 f"{i * 13 % 1000},status-{i % 7}\n")
data = "".join(lines) * 512

count = 0
for line in data.splitlines():
    fields = line.split(",")
    count += len(fields)
print(len(data))
print("true")
print(count)
print(fields[-1])
