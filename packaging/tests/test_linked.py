"""The linked list: what is written is what is read, field for field, and what cannot be is
refused."""
import pytest

from releasing import Stop, linked

ROW = linked.Linked("gcc-12", "12.2.0-14", "libgcc-12-dev:arm64", "12.2.0-14", "arm64", "debian",
                    "/usr/lib/gcc cross/libgcc.a(_udivsi3.o)", "-",
                    "GPL-3.0-or-later WITH GCC-exception-3.1", "/usr/share/doc/libgcc-12-dev/copyright")


def test_a_row_reads_back_as_written(tmp_path):
    rows = [ROW, ROW._replace(file="/usr/lib/x/crt1.o", source_file="crt/crt1.c", licence="MIT")]
    linked.write(tmp_path / "list", rows)
    assert linked.read(tmp_path / "list") == rows
    assert linked.read(tmp_path / "list")[0].licence == "GPL-3.0-or-later WITH GCC-exception-3.1"


def test_an_empty_list(tmp_path):
    linked.write(tmp_path / "list", [])
    assert linked.read(tmp_path / "list") == []


@pytest.mark.parametrize("field, value", [("file", "a\tb.o"), ("licence", "MIT\nISC"),
                                          ("copyright", "\t")], ids=["tab", "line-break", "tab-alone"])
def test_write_refuses_a_field_that_would_not_read_back(tmp_path, field, value):
    with pytest.raises(Stop) as stop:
        linked.write(tmp_path / "list", [ROW, ROW._replace(**{field: value})])
    assert str(stop.value).startswith("linked: ") and f"its {field} holds a tab or a line break" in str(stop.value)
    assert not (tmp_path / "list").exists()


@pytest.mark.parametrize("line, count", [("\t".join(ROW[:9]), 9), ("\t".join(ROW + ("x",)), 11),
                                         ("", 1)], ids=["nine-fields", "eleven-fields", "empty-line"])
def test_read_refuses_a_line_not_of_ten_fields(tmp_path, line, count):
    (tmp_path / "list").write_text("\t".join(ROW) + "\n" + line + "\n")
    with pytest.raises(Stop) as stop:
        linked.read(tmp_path / "list")
    assert str(stop.value).startswith(f"linked: {tmp_path / 'list'}, line 2: {count} fields, not 10")
