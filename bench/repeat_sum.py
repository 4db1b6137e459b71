# A numeric for of 10,000,000 turns summing its counter.
total = 0
for i in range(1, 10000001):
    total = total + i
print(total)
