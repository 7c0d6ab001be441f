"""Which addresses nobody can publish at, and the host and domain read from each form of address."""
import pytest

from releasing import addresses, settings
from conftest import ROOT

RESERVED = ["invalid", "test", "example", "localhost", "local", "home.arpa", "internal",
            "example.com", "example.net", "example.org"]


@pytest.mark.parametrize("domain", [form for name in RESERVED for form in
                                    (name, "mail." + name, "a.b." + name, name.upper(),
                                     "Mail." + name.upper(), "mail." + name + ".")] + [""])
def test_a_reserved_domain_is_refused_bare_below_in_capitals_and_absolute(domain):
    assert addresses.reserved_domain(domain)


@pytest.mark.parametrize("domain", ["example.co", "notexample.com", "testing.org", "local.org",
                                    "invalid.org", "example.com.org", "arpa", "home.arpa.net",
                                    "myinternal", "trial.array-tools.org", "org."])
def test_a_domain_near_a_reserved_one_passes(domain):
    assert not addresses.reserved_domain(domain)


@pytest.mark.parametrize("url, host", [
    ("https://apt.array-tools.org/apt/", "apt.array-tools.org"),
    ("http://Apt.Array-Tools.ORG/", "apt.array-tools.org"),
    ("https://apt.array-tools.org:8443/apt/", "apt.array-tools.org"),
    ("https://user@apt.array-tools.org/", "apt.array-tools.org"),
    ("https://user:secret@apt.array-tools.org:8443/", "apt.array-tools.org"),
    ("https://user@example.com@apt.array-tools.org/", "apt.array-tools.org"),
    ("https://apt.array-tools.org?x=/y", "apt.array-tools.org"),
    ("https://apt.array-tools.org", "apt.array-tools.org"),
    ("https://[2001:db8::1]:8443/", "[2001:db8::1]"),
    ("apt.array-tools.org/apt/", "apt.array-tools.org"),
])
def test_the_host_of_an_address(url, host):
    assert addresses.address_host(url) == host


@pytest.mark.parametrize("person, domain", [
    ("A Name <a@mail.array-tools.org>", "mail.array-tools.org"),
    ("A Name <A@Mail.Array-Tools.ORG>", "mail.array-tools.org"),
    ("<a@array-tools.org>", "array-tools.org"),
    ("A <b> Name <a@array-tools.org>", "array-tools.org"),
    ("A Name <a@array-tools.org> ", ""),
    ("A Name a@array-tools.org", ""),
    ("A Name <array-tools.org>", ""),
    ("A Name <>", ""),
    ("", ""),
])
def test_the_domain_of_a_maintainer(person, domain):
    assert addresses.mail_domain(person) == domain


def test_the_committed_settings_are_read_as_cmake_sets_them():
    assert settings.setting("ARRAY_TOOLS_REPOSITORY", ROOT).startswith("https://")
    assert settings.setting("ARRAY_TOOLS_NOTHING", ROOT) == ""
    entry = settings.entry(ROOT)
    assert entry["maintainer"] == settings.setting("ARRAY_TOOLS_MAINTAINER", ROOT)
    assert entry["version"] and entry["timestamp"].isdigit()
