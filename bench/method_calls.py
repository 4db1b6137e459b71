# Two million method calls through an object path, each reading and writing a field.
class Counter:
    def __init__(self):
        self.total = 0

    def add(self, k):
        self.total = self.total + k
        return self.total

counter = Counter()
for i in range(1, 2000001):
    counter.add(i)
print(counter.total)
