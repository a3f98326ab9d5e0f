#!/usr/bin/env bash
# A locked keyring whose unlock the user refuses: the host's first get brings up the keyring's own
# unlock prompt, the test dismisses it as a user does (Escape), and the vault is unavailable with
# the 1312 text: the get answers null, the set is rejected and the item keeps its bytes. A locked
# item never reads as "no item", which the next set would replace.
source "$(dirname "$0")/vault_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

start_keyring
printf '{"a":"kept"}' | iconv -f UTF-8 -t UTF-16LE | store_item
secret-tool lookup target "$target" >"$E2E_HOME/before"
lock_keyring

start_step locked
prompt=$(wait_for_prompt 60) || fail "no unlock prompt showed: $(tail -5 "$E2E_HOME/locked.err")"
dismiss_prompt "$prompt"
# A second prompt would mean the set tried the keyring again; the host ends once the page reported.
if extra=$(wait_for_prompt 3); then dismiss_prompt "$extra"; fail "a second prompt showed"; fi
host_ended locked
report=$(sed -n 's/^E2E //p' "$E2E_HOME/locked.out" | jq -cS .)
reason="Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"
message="Mondrevix could not open its keychain item, so nothing can be saved ($reason). Restart Mondrevix and choose Always Allow."
expected=$(jq -cnS --arg m "$message" '{get: {resolved: null}, set: {rejected: $m}}')
[ "$report" = "$expected" ] || fail "the page saw: $report"
grep -qF "[app_lib::vault][WARN] keychain not available, running without stored sign-ins: $reason" "$E2E_HOME/locked.out" ||
  fail "no warning record: $(grep vault "$E2E_HOME/locked.out")"

# Only a prompt unlocks the collection again, or a new start of the keyring with its password.
kill_keyring
start_keyring
secret-tool lookup target "$target" | cmp -s - "$E2E_HOME/before" || fail "the item was changed"
echo "vault: a refused unlock leaves the vault unavailable and the locked item unchanged"
