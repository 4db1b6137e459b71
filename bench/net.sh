#!/usr/bin/env bash
# Network throughput against python3 and the curl command, side by side in one run:
#   - a 200 MB body from a local nginx over HTTP,
#   - 2,000 small pages fetched one after another,
#   - a 200 MB file from a local pyftpdlib over FTP.
# Servers run on 127.0.0.1 from a temporary folder and are stopped at the end. Results:
# hyperfine's tables in build/bench/net-*.md, peak memory (maximum resident set, from
# /usr/bin/time) printed per command.
#   bench/net.sh [runs]      (default 5 runs per command)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tavok=${TAVOK_BIN:-$root/build/tavok-view}
runs=${1:-5}
py=/usr/bin/python3
out=$root/build/bench
mkdir -p "$out"
work=$(mktemp -d /tmp/tavok-netbench-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

free_port() { $py -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

mkdir -p "$work/www" "$work/ftp"
head -c 200000000 /dev/urandom > "$work/www/big.bin"
ln "$work/www/big.bin" "$work/ftp/big.bin"
printf '<html>small page</html>\n' > "$work/www/small.html"
chmod -R a+rX "$work"

http_port=$(free_port)
user=""; [[ $(id -u) == 0 ]] && user="user root;"
cat > "$work/nginx.conf" <<EOF
$user daemon off; worker_processes 1; pid $work/nginx.pid; error_log $work/error.log;
events {}
http { access_log off; keepalive_timeout 60; sendfile on;
  client_body_temp_path $work/t1; proxy_temp_path $work/t2; fastcgi_temp_path $work/t3;
  uwsgi_temp_path $work/t4; scgi_temp_path $work/t5;
  server { listen 127.0.0.1:$http_port; root $work/www; } }
EOF
/usr/sbin/nginx -c "$work/nginx.conf" -p "$work" & pids+=($!)

ftp_port=$(free_port)
$py -c '
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
a = DummyAuthorizer(); a.add_anonymous(sys.argv[1]); FTPHandler.authorizer = a
FTPServer(("127.0.0.1", int(sys.argv[2])), FTPHandler).serve_forever()
' "$work/ftp" "$ftp_port" >/dev/null 2>&1 & pids+=($!)
sleep 1

base=http://127.0.0.1:$http_port
ftp=ftp://127.0.0.1:$ftp_port

# Each task: a name and, per tool, one command line.
declare -A big=(
    [tavok-view]="$tavok --do \"length? read/binary $base/big.bin\""
    [python3]="$py -c \"import urllib.request as u; len(u.urlopen('$base/big.bin').read())\""
    [curl]="curl -s -o /dev/null $base/big.bin")
declare -A small=(
    [tavok-view]="$tavok --do \"loop 2000 [read $base/small.html]\""
    [python3]="$py -c \"import urllib.request as u
for i in range(2000): u.urlopen('$base/small.html').read()\""
    [curl]="curl -s \"$base/small.html?n=[1-2000]\"")
declare -A ftpbig=(
    [tavok-view]="$tavok --do \"length? read/binary $ftp/big.bin\""
    [python3]="$py -c \"import ftplib; f=ftplib.FTP(); f.connect('127.0.0.1', $ftp_port); f.login(); b=bytearray(); f.retrbinary('RETR big.bin', b.extend)\""
    [curl]="curl -s -o /dev/null $ftp/big.bin")

bench() {
    local name=$1
    local -n task=$2
    local args=()
    for tool in tavok-view python3 curl; do args+=(-n "$tool" "${task[$tool]}"); done
    hyperfine -N --warmup 1 --runs "$runs" --export-markdown "$out/net-$name.md" "${args[@]}" \
        2>/dev/null | grep -E '^\s+(Time|[0-9.]+ ± .* times faster than)|Benchmark|faster' || true
    for tool in tavok-view python3 curl; do
        kb=$(/usr/bin/time -f %M bash -c "${task[$tool]} >/dev/null" 2>&1 | tail -1)
        echo "  peak memory $tool: $((kb / 1024)) MB"
    done
}

echo "== 200 MB over HTTP"; bench http-200mb big
echo "== 2,000 small pages over HTTP"; bench http-2000-pages small
echo "== 200 MB over FTP"; bench ftp-200mb ftpbig
