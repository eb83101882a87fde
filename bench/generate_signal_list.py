#!/usr/bin/env python3
"""Writes a signal list of N lines (default 1,000,000; about 60 MB) in
Windows-1251 with CR LF line ends: a caption line, then one signal per line
with ten fields as the dispatch engineers' lists have them."""
import random
import sys

CAPTIONS = ["№", "Наименование", "Адрес ТС/ТИ", "Адрес ТУ", "Тип ТС", "ТИ", "Класс", "Адрес ретр.", "Инверсия", "Ретро"]
SUBSTATIONS = ["Северная", "Южная", "Заречная", "Лесная", "Центральная", "Восточная", "Озёрная", "Горная"]
OBJECTS = ["Ввод 10 кВ Т-1", "Ввод 10 кВ Т-2", "СВ-10", "ВЛ-110 Лесная", "ТН-10 1с", "Ф-12", "Ф-17", "ТСН-1"]
SIGNALS = ["Положение выключателя", "Ток фазы А", "Напряжение Uab", "Мощность P", "Авария", "Неисправность",
           "Защита сработала", "Частота"]


def main() -> None:
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    rnd = random.Random(2026)
    out = [";".join(CAPTIONS)]
    for i in range(1, count):
        kind = rnd.random()
        status = "1" if kind < 0.35 else "2" if kind < 0.55 else ""
        measure = "1" if status == "" else ""
        command = str(20000 + i) if rnd.random() < 0.1 else ""
        name = f"{rnd.choice(SUBSTATIONS)}. {rnd.choice(OBJECTS)}. {rnd.choice(SIGNALS)}"
        out.append(";".join([str(i), name, str(1000 + i), command, status, measure,
                             "Авар" if status and rnd.random() < 0.2 else "",
                             str(5000 + i) if rnd.random() < 0.3 else "",
                             "1" if rnd.random() < 0.05 else "0", "1" if rnd.random() < 0.5 else "0"]))
    with open(path, "w", encoding="cp1251", newline="\r\n") as f:
        f.write("\n".join(out))
        f.write("\n")


if __name__ == "__main__":
    main()
