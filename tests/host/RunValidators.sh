#!/usr/bin/env bash
# Runs the two standard plug-in validators on the built bundles, on fresh instances (empty
# content folders), when the shared tree beside the clone holds them:
#   RunValidators.sh VALIDATORS_DIR VST3_BUNDLE LV2_BUNDLE LV2_URI
# Exits 77 (CTest's skip) with the reason when they or a virtual display are not there.
set -uo pipefail
validators=$1 vst3=$2 lv2=$3 uri=$4

if [ ! -x "$validators/run" ]; then
    echo "skipped: no plug-in validators at $validators"
    exit 77
fi
if ! command -v xvfb-run >/dev/null; then
    echo "skipped: the validators need xvfb-run for their editor tests"
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/factory" "$scratch/user"
export KETTLEWAX_FACTORY_ROOT="$scratch/factory" KETTLEWAX_USER_ROOT="$scratch/user"
export VALIDATOR_LOGS="$scratch/logs"

start=$(date +%s)
"$validators/run" "$vst3" "$lv2" "$uri"
rc=$?
echo "validators took $(($(date +%s) - start)) s"
if [ $rc != 0 ]; then
    # The logs go with the scratch folder: show the ends of them first.
    for log in "$VALIDATOR_LOGS"/*.log; do
        echo "== $(basename "$log")"
        tail -n 40 "$log"
    done
fi
exit $rc
