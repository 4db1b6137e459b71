# A counted loop of 10,000,000 turns adding a counter to a sum.
n = 0
total = 0
for _ in range(10000000):
    n = n + 1
    total = total + n
print(total)
