-- Make 200,000 objects from a prototype, then read and write their fields.
local Point = {}
Point.__index = Point
local function new_point(x, y)
    return setmetatable({x = x, y = y, name = "point"}, Point)
end
local points = {}
for i = 1, 200000 do
    points[#points + 1] = new_point(i, i * 2)
end
local total = 0
for _, p in ipairs(points) do
    p.x = p.x + 1
    total = total + p.x + p.y
end
print(total)
