# Build a list of 1,000,000 integers with append, then sum it with a for loop.
b = []
for i in range(1, 1000001):
    b.append(i)
total = 0
for n in b:
    total = total + n
print(total)
