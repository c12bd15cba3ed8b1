# A workbook read back as a spreadsheet program would take it: the zip of
# XML parts, each cell with its type. Written on standard output as one
# record per sheet (0x1D between sheets, 0x1E between rows, 0x1F between
# cells); the first row of a sheet is what the sheet says of itself: its
# name, the frozen pane, the filter's range, whether each header cell is
# bold, the column widths. Every other cell is its type and its text:
# n a number, s a string, f a formula, b a boolean, - nothing there.
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def column(ref):
    n = 0
    for ch in re.match(r"[A-Z]+", ref).group(0):
        n = n * 26 + ord(ch) - 64
    return n - 1


def text_of(node):
    return "".join(t.text or "" for t in node.iter("{%s}t" % NS["m"]))


with zipfile.ZipFile(sys.argv[1]) as z:
    workbook = ET.fromstring(z.read("xl/workbook.xml"))
    rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
    targets = {r.get("Id"): r.get("Target") for r in rels.iter(REL + "Relationship")}
    shared = []
    if "xl/sharedStrings.xml" in z.namelist():
        shared = [text_of(si) for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS)]
    styles = ET.fromstring(z.read("xl/styles.xml"))
    fonts = styles.find("m:fonts", NS).findall("m:font", NS)
    xfs = styles.find("m:cellXfs", NS).findall("m:xf", NS)

    def bold(style):
        font = fonts[int(xfs[style].get("fontId", "0"))]
        return font.find("m:b", NS) is not None

    sheets = []
    for sheet in workbook.find("m:sheets", NS).findall("m:sheet", NS):
        target = targets[sheet.get("{%s}id" % NS["r"])]
        root = ET.fromstring(z.read("xl/" + target.lstrip("/").replace("xl/", "", 1)))
        pane = root.find(".//m:pane", NS)
        frozen = "" if pane is None else "%s/%s" % (pane.get("ySplit", "0"), pane.get("state", ""))
        autofilter = root.find("m:autoFilter", NS)
        widths = ",".join("%s:%s" % (c.get("min"), c.get("width")) for c in root.iter("{%s}col" % NS["m"]))
        rows = []
        header_bold = []
        for number, row in enumerate(root.find("m:sheetData", NS).findall("m:row", NS)):
            cells = {}
            for c in row.findall("m:c", NS):
                kind = c.get("t", "n")
                if c.find("m:f", NS) is not None:
                    cells[column(c.get("r"))] = "f" + (c.find("m:f", NS).text or "")
                    continue
                v = c.find("m:v", NS)
                if kind == "inlineStr":
                    value = "s" + text_of(c.find("m:is", NS))
                elif kind == "s":
                    value = "s" + shared[int(v.text)]
                elif kind == "str":
                    value = "s" + (v.text or "")
                elif kind == "b":
                    value = "b" + (v.text or "")
                else:
                    value = "-" if v is None else "n" + v.text
                cells[column(c.get("r"))] = value
                if number == 0:
                    header_bold.append("1" if bold(int(c.get("s", "0"))) else "0")
            width = max(cells) + 1 if cells else 0
            rows.append("\x1f".join(cells.get(i, "-") for i in range(width)))
        meta = "\x1f".join([sheet.get("name"), frozen, "" if autofilter is None else autofilter.get("ref"),
                            "".join(header_bold), widths])
        sheets.append("\x1e".join([meta] + rows))
    sys.stdout.buffer.write("\x1d".join(sheets).encode("utf-8"))
