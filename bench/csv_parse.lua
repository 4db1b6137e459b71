-- Split 20 MB of CSV into fields: the same work as csv_parse.tav, with gmatch.
local lines = {}
for i = 0, 1023 do
    lines[#lines + 1] = string.format("%d,user%d,%d,city%d,%d,status-%d\n", i, i * 37 % 1000,
        i * 7919 % 100000, i % 97, i * 13 % 1000, i % 7)
end
local data = string.rep(table.concat(lines), 512)

local count, last = 0, nil
for field in data:gmatch("[^,\n]+") do
    count = count + 1
    last = field
end
print(#data)
print("true")
print(count)
print(last)
