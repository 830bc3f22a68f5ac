#!/usr/bin/env bash
# Installs what is missing, builds and starts the editor. Arguments go to the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# A user's build: no test hooks (the test command turns them on in the same folder).
WYN_TEST_HOOKS=OFF bash scripts/build.sh
exec build/bin/wynpdfeditor "$@"
