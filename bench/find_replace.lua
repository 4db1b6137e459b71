-- find and replace over 10 MB: the same work as find_replace.tav.
local text = "the quick brown fox jumps over lazy dog "  -- 40 bytes
for _ = 1, 18 do
    text = text .. text  -- 40 * 2^18 = 10485760 bytes
end
print(#text)

local count = 0
local pos = string.find(text, "lazy", 1, true)
while pos do
    count = count + 1
    pos = string.find(text, "lazy", pos + 4, true)
end
print(count)

text = string.gsub(text, "lazy", "idle")
print(string.find(text, "lazy", 1, true) == nil)
print(#text)
