# 1,000,000 calls of the C library's abs through ctypes.
import ctypes

libc = ctypes.CDLL("libc.so.6")
c_abs = libc.abs
c_abs.argtypes = [ctypes.c_int]
c_abs.restype = ctypes.c_int
total = 0
for i in range(1, 1000001):
    total += c_abs(-i)
print(total)
