#!/bin/bash
# Installs what is missing, builds, and starts the updater.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/bin/KVQUpdateProgram
