# Make 200,000 objects from a prototype, then read and write their fields.
class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y
        self.name = "point"

points = []
for i in range(1, 200001):
    points.append(Point(i, i * 2))
total = 0
for p in points:
    p.x = p.x + 1
    total = total + p.x + p.y
print(total)
