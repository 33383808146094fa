#!/usr/bin/python3
"""The catalogue import done the plain way, as a yardstick for the program's own import.

  import_reference.py make DB XLS ROWS   writes a workbook of ROWS rows: mostly new items, every
                                         tenth an item DB already holds, every fiftieth a repeat
                                         of an earlier row of the file
  import_reference.py run DB XLS         imports XLS into DB (xlrd + sqlite3: per row the same
                                         duplicate check and insert, first free numbers, one
                                         transaction) and prints the seconds it took and the
                                         count added
"""
import sqlite3
import sys
import time


def make(db, xls, rows):
    import xlwt
    con = sqlite3.connect(db)
    existing = con.execute("select SBMC,SBGG,SBDW from StockBase order by SBXH").fetchall()
    con.close()
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("基础库")
    for c, h in enumerate(["物品名称", "规格型号", "单位", "备注"]):
        sheet.write(0, c, h)
    for i in range(rows):
        if i % 10 == 9 and existing:
            name, model, unit = existing[(i * 7) % len(existing)]
            remark = "已有"
        elif i % 50 == 49:
            j = i - 25
            name, model, unit, remark = "导入物料%d" % j, "型号-%d×%d" % (j % 97, j), "个", ""
        else:
            name, model, unit = "导入物料%d" % i, "型号-%d×%d" % (i % 97, i), "个"
            remark = "备注%d" % i if i % 3 == 0 else ""
        for c, v in enumerate([name, model, unit, remark]):
            if v != "":
                sheet.write(i + 1, c, v)
    book.save(xls)


def cell_text(cell):
    import xlrd
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        v = cell.value
        return str(int(v)) if v == int(v) else repr(v)
    if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return ""
    return str(cell.value)


def run(db, xls):
    import xlrd
    start = time.perf_counter()
    sheet = xlrd.open_workbook(xls).sheet_by_index(0)

    def cell(row, col):  # 0-based
        if row >= sheet.nrows or col >= sheet.ncols:
            return ""
        return cell_text(sheet.cell(row, col))

    con = sqlite3.connect(db, isolation_level=None)
    cur = con.cursor()
    cur.execute("begin transaction")
    used = [r[0] for r in cur.execute("select SBXH from StockBase where SBXH>0 order by SBXH")]
    pos, candidate = 0, 1
    added = 0
    row = 1
    name = cell(row, 0)
    while name != "":
        model, unit, remark = cell(row, 1), cell(row, 2), cell(row, 3)
        count = cur.execute("select count(*) from StockBase where SBGG=? and SBDW=? and SBMC=?",
                            (model, unit, name)).fetchone()[0]
        if count == 0:
            while pos < len(used) and used[pos] <= candidate:
                if used[pos] == candidate:
                    candidate += 1
                pos += 1
            cur.execute("insert into StockBase(SBXH,SBMC,SBGG,SBDW,SBBZ) values (?,?,?,?,?)",
                        (candidate, name, model, unit, remark))
            candidate += 1
            added += 1
        row += 1
        name = cell(row, 0)
    cur.execute("commit transaction")
    con.close()
    print("%.6f %d" % (time.perf_counter() - start, added))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        run(sys.argv[2], sys.argv[3])
