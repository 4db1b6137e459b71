-- ipairs over a table of 1,000 integers, 10,000 times: 10,000,000 turns in all.
data = {}
for i = 1, 1000 do data[#data + 1] = i end
sum = 0
for _ = 1, 10000 do
    for _, x in ipairs(data) do sum = sum + x end
end
print(sum)
