#!/usr/bin/env bash
# The vault's item is the one item of its target name and type 1, whoever wrote it. secret-tool
# stores an item under the target name and type 1 (with the user "vault", with another user,
# without a user), and beside it a newer one as an earlier host wrote it, libsecret's schema among
# its attributes. The host reads the newer, and after its write secret-tool finds exactly one item,
# holding the new text and the user "vault".
source "$(dirname "$0")/vault_session.sh"
host=$1
if [ "${IN_SESSION:-}" != 1 ]; then IN_SESSION=1 in_session bash "$0" "$@"; exit; fi

start_keyring
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }

for user in vault other none; do
  secret-tool clear target "$target" || true
  if [ "$user" = none ]; then attributes=(type 1); else attributes=(type 1 user "$user"); fi
  utf16 '{"a":"older"}' | store_item "${attributes[@]}"
  # Modification times count in seconds.
  sleep 1.1
  utf16 '{"a":"kept","token":"old"}' | store_item type 1 user vault xdg:schema dev.mondrevix.desktop.Credential
  [ "$(items_found | grep -o 'item;' | wc -l)" = 2 ] || fail "$user: the test's two items are not there: $(items_found)"

  report=$(run_step write)
  [ "$report" = '{"a":{"resolved":"kept"},"set":{"resolved":null}}' ] || fail "$user: the page saw: $report"
  found=$(items_found)
  [ "$found" = "attribute.target = $target;attribute.type = 1;attribute.user = vault;item;" ] ||
    fail "$user: secret-tool found: $found"
  item_holds '{"a":"kept","token":"new"}' || fail "$user: the item holds: $(iconv -f UTF-16LE -t UTF-8 <"$E2E_HOME/item")"
done
echo "vault: after a write the record is one item, the newest one read, whoever wrote the others"
