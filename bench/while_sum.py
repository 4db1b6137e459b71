# A while loop summing the integers up to 10,000,000: word lookup and arithmetic.
i = 0
total = 0
while i < 10000000:
    i = i + 1
    total = total + i
print(total)
