# A for over a list of 1,000 integers, 10,000 times: 10,000,000 turns in all.
data = list(range(1, 1001))
total = 0
for _ in range(10000):
    for x in data:
        total = total + x
print(total)
