-- A numeric for of 10,000,000 turns summing its counter.
sum = 0
for i = 1, 10000000 do
    sum = sum + i
end
print(sum)
