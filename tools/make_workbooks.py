#!/usr/bin/python3
"""Writes the delivered import template and the test workbooks.

Run from the repository root with Debian's python3-xlwt:  /usr/bin/python3 tools/make_workbooks.py
The LibreOffice copies (a workbook re-saved by another writer, and an .xlsx) are made when
soffice is installed; the generated files are committed, so building and testing need none
of this.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import xlwt

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
HEADINGS = ["物品名称", "规格型号", "单位", "备注"]

DATE = xlwt.easyxf(num_format_str="YYYY-MM-DD")
DATETIME = xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS")
TIME = xlwt.easyxf(num_format_str="HH:MM:SS")

# Rows 2.. of the import fixture. Row 8 repeats row 2; row 9 differs from row 3 only by the
# blanks around the name; the empty name in row 12 ends the import before row 13.
IMPORT_ROWS = [
    ["螺纹钢", "HRB400 Φ12", "吨", ""],
    ["水泥", "P.O 42.5", "袋", "备注,含逗号"],
    ["O'Neil 管", 'DN50 "英寸"', "根", "it's"],
    ["钢管,镀锌", 1.5, "米", ""],
    ["螺栓", 5, "个", datetime.date(2024, 3, 15)],
    ["空规格", "", "", ""],
    ["螺纹钢", "HRB400 Φ12", "吨", "重复行"],
    [" 水泥 ", "P.O 42.5", "袋", ""],
    ["电缆", "YJV 3*50", "米", ""],
    ["角钢", "L50*5", "根", ""],
    ["", "不导入", "个", ""],
    ["空行之后", "不导入", "个", ""],
]


def write_cell(sheet, row, col, value):
    if isinstance(value, datetime.datetime):
        sheet.write(row, col, value, DATETIME)
    elif isinstance(value, datetime.date):
        sheet.write(row, col, value, DATE)
    elif isinstance(value, datetime.time):
        sheet.write(row, col, value, TIME)
    elif value == "":
        return  # an empty cell, as a user leaves it
    else:
        sheet.write(row, col, value)


def workbook(rows, headings=True):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("基础库")
    bold = xlwt.easyxf("font: bold on")
    if headings:
        for c, h in enumerate(HEADINGS):
            sheet.write(0, c, h, bold)
    for r, values in enumerate(rows, start=1):
        for c, v in enumerate(values):
            write_cell(sheet, r, c, v)
    for c, width in enumerate([24, 30, 10, 30]):
        sheet.col(c).width = width * 256
    return book


def save(book, path):
    book.save(path)
    print("wrote", os.path.relpath(path, ROOT))


def password_protected(source, path):
    """The same workbook marked as encrypted: its WRITEACCESS record becomes a FILEPASS record
    of the same length, so every offset in the stream stays valid."""
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("基础库")
    for c, h in enumerate(HEADINGS):
        sheet.write(0, c, h)
    sheet.write(1, 0, "保密")
    stream = bytearray(book.get_biff_data())
    pos = 0
    while pos + 4 <= len(stream):
        rec = int.from_bytes(stream[pos:pos + 2], "little")
        size = int.from_bytes(stream[pos + 2:pos + 4], "little")
        if rec == 0x005C:
            stream[pos:pos + 2] = (0x002F).to_bytes(2, "little")
            stream[pos + 4:pos + 4 + size] = bytes(size)
            break
        pos += 4 + size
    else:
        sys.exit("no WRITEACCESS record found")
    xlwt.CompoundDoc.XlsDoc().save(path, bytes(stream))
    print("wrote", os.path.relpath(path, ROOT))


def libreoffice_copy(source, fmt, path):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice missing: kept", os.path.relpath(path, ROOT))
        return
    with tempfile.TemporaryDirectory() as tmp:
        profile = "file://" + os.path.join(tmp, "profile")
        out = os.path.join(tmp, "out")
        subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless",
                        "--convert-to", fmt, "--outdir", out, source], check=True,
                       stdout=subprocess.DEVNULL)
        produced = os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." +
                                fmt.split(":")[0])
        shutil.copyfile(produced, path)
    print("wrote", os.path.relpath(path, ROOT))


def main():
    os.makedirs(FIXTURES, exist_ok=True)
    save(workbook([]), os.path.join(ROOT, "resources", "基础库模板.xls"))

    imported = os.path.join(FIXTURES, "catalogue_import.xls")
    book = workbook(IMPORT_ROWS)
    # Cell kinds beyond the four imported columns, for the reader.
    sheet = book.get_sheet(0)
    sheet.write(1, 5, datetime.datetime(2024, 3, 15, 8, 30, 5), DATETIME)
    sheet.write(1, 6, datetime.time(13, 45, 0), TIME)
    sheet.write(1, 7, -1234567.25)
    sheet.write(1, 8, 0.1 + 0.2)
    save(book, imported)

    save(workbook([["", "A2 为空", "个", ""], ["第三行", "有数据", "个", ""]]),
         os.path.join(FIXTURES, "catalogue_a2_empty.xls"))
    password_protected(imported, os.path.join(FIXTURES, "catalogue_password.xls"))

    libreoffice_copy(imported, "xls", os.path.join(FIXTURES, "catalogue_import_lo.xls"))
    libreoffice_copy(imported, "xlsx", os.path.join(FIXTURES, "catalogue_import.xlsx"))


if __name__ == "__main__":
    main()
