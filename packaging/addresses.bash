# shellcheck shell=bash
# Sourced by packaging/release and packaging/publish-key, run from the repository's root: the
# project's addresses as cmake/Changelog.cmake sets them, and which of them nobody can publish at.

# setting NAME: what cmake/Changelog.cmake sets NAME to; nothing where it sets none.
setting() {
  sed -n "s/^set($1 \"\\(.*\\)\")\$/\\1/p" cmake/Changelog.cmake
}

# reserved_domain DOMAIN: true for none, or for a domain reserved never to be reached from the
# Internet: RFC 2606's, .localhost and .local (RFC 6761, 6762), .home.arpa (RFC 8375) and
# .internal, which ICANN keeps for private networks. DOMAIN in small letters.
reserved_domain() {
  [[ -z $1 || .$1 =~ \.(invalid|test|example|localhost|local|home\.arpa|internal|example\.(com|org|net))$ ]]
}

# address_host URL: the host that URL names, in small letters.
address_host() {
  local host=${1#*://}
  host=${host%%/*}
  host=${host%%:*}
  echo "${host,,}"
}

# mail_domain 'NAME <ADDRESS>': the domain of ADDRESS, in small letters.
mail_domain() {
  sed -n 's/^.*<[^@>]*@\([^>]*\)>$/\1/p' <<<"$1" | tr 'A-Z' 'a-z'
}
