-- Build a table of 1,000,000 integers by appending, then sum it with a loop.
local b = {}
for i = 1, 1000000 do
    b[#b + 1] = i
end
local sum = 0
for _, n in ipairs(b) do
    sum = sum + n
end
print(sum)
