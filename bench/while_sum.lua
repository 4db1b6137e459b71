-- A while loop summing the integers up to 10,000,000: word lookup and arithmetic.
i = 0
sum = 0
while i < 10000000 do
    i = i + 1
    sum = sum + i
end
print(sum)
