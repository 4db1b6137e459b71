# 200 runs of the interpreter on a script that ends at once, each through subprocess.run.
import os
import subprocess

tavok = os.environ.get("TAVOK_BIN", "build/tavok-view")
for _ in range(200):
    subprocess.run([tavok, "-s", "bench/launch_child.tav"], stdout=subprocess.DEVNULL)
