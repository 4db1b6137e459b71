# sort 1,000,000 integers: the same work as sort_ints.tav.
n = 1000000
numbers = []
x = 12345
for _ in range(n):
    x = (x * 1103515245 + 12345) % 2147483648
    numbers.append(x)
numbers.sort()
print(numbers[0], numbers[-1], numbers[499999])
