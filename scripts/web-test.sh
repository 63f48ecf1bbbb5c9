#!/usr/bin/env bash
# The page's browser test: installs what it needs (emscripten and chromium from Debian,
# puppeteer-core from npm as web/tests/package-lock.json pins it), builds the native program and
# the page, and runs web/tests/page_test.mjs in headless chromium. Bounded to a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
cannot() {
  echo "web-test: CANNOT RUN the browser test: $*" >&2
  exit 1
}
scripts/setup.sh web-test || cannot "the Debian packages (emscripten, chromium, node, npm) could not be installed"
[ -x build/orv ] || scripts/build.sh >&2 || cannot "the native build failed"
scripts/build-web.sh || cannot "the web build failed"
if ! (cd web/tests && npm ci --no-audit --no-fund --loglevel=error >&2); then
  cannot "npm ci in web/tests failed (is the npm registry reachable?)"
fi
command -v chromium >/dev/null || cannot "chromium is not installed"
cd web/tests
exec timeout 300 node page_test.mjs "$@"
