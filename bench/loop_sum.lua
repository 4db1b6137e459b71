-- A counted loop of 10,000,000 turns adding a counter to a sum.
n = 0
sum = 0
for _ = 1, 10000000 do
    n = n + 1
    sum = sum + n
end
print(sum)
