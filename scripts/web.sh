#!/usr/bin/env bash
# Installs what is missing (Debian), builds the page, and serves it on 127.0.0.1 at a free port:
# the one line on standard output is the page's address, printed once the server listens.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh web
scripts/build-web.sh
exec /usr/bin/python3 scripts/serve.py "${ORV_WEB_BUILD_DIR:-build-web}/site"
