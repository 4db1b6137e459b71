-- Word count with a table: the same text and counts as word_count.tav.
local dir = arg[0]:match("(.*/)") or "./"
local f = assert(io.open(dir .. "../build/bench/data/word_count.txt"))
local text = f:read("a")
f:close()
local counts, total, distinct = {}, 0, 0
for word in text:gmatch("[^ ]+") do
    local n = counts[word]
    if n then counts[word] = n + 1 else counts[word] = 1; distinct = distinct + 1 end
    total = total + 1
end
print(total)
print(distinct)
