-- Two million method calls through an object path, each reading and writing a field.
local Counter = {}
Counter.__index = Counter
function Counter:add(k) self.total = self.total + k return self.total end
local counter = setmetatable({total = 0}, Counter)
for i = 1, 2000000 do counter:add(i) end
print(counter.total)
