"""The project's addresses, and which of them nobody can publish at: a signed release and
publish-key refuse one in a domain reserved never to be reached, as the documents would send users
nowhere."""
import re

# RFC 2606's, .localhost and .local (RFC 6761, 6762), .home.arpa (RFC 8375) and .internal, which
# ICANN keeps for private networks.
RESERVED = ("invalid", "test", "example", "localhost", "local", "home.arpa", "internal",
            "example.com", "example.org", "example.net")


def reserved_domain(domain):
    """True for no domain, or for one that is, or is under, a reserved domain. A trailing dot is
    the same name, written absolute."""
    name = domain.lower()
    if name.endswith("."):
        name = name[:-1]
    return not name or any(name == reserved or name.endswith("." + reserved)
                           for reserved in RESERVED)


def address_host(url):
    """The host that URL names, in small letters: without its scheme, user, port and path."""
    authority = url.split("://", 1)[-1]
    authority = re.split(r"[/?#]", authority, maxsplit=1)[0]
    host = authority.rpartition("@")[2]
    if host.startswith("["):
        host = host[:host.find("]") + 1]
    else:
        host = host.partition(":")[0]
    return host.lower()


def mail_domain(person):
    """The domain of ADDRESS in 'NAME <ADDRESS>', in small letters; '' where it gives none."""
    match = re.fullmatch(r".*<[^@>]*@([^>]*)>", person)
    return match.group(1).lower() if match else ""
