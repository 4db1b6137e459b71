-- Build a 10 MB string by appending short pieces.
local parts = {}
for i = 1, 1000000 do
    parts[i] = "0123456789"
end
local s = table.concat(parts)
print(#s)
