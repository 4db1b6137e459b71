-- sort 1,000,000 integers: the same work as sort_ints.tav.
local n = 1000000
local numbers = {}
local x = 12345
for i = 1, n do
    x = (x * 1103515245 + 12345) % 2147483648
    numbers[i] = x
end
table.sort(numbers)
print(numbers[1], numbers[n], numbers[500000])
