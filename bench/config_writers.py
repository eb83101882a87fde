#!/usr/bin/env python3
"""The reception ("tms.cfg", "hw.cfg") and retransmission ("hw.cfg") documents
built in plain Python from the same rows as bench/config_bench.cpp, for
comparing speed (and, byte for byte, output).

    config_writers.py <folder> [rows]

Writes <folder>/tms.cfg, <folder>/hw.cfg and <folder>/retransmission/hw.cfg
and prints "python_reception <seconds>" and "python_retransmission <seconds>"
(building and writing; making the rows is not timed).
"""

import os
import sys
import time

PRIMARY = "TMSERVER1"
SECONDARY = "TMSERVER2"
REMOTE_ADDRESS = "192.168.1.10"


def value_table():
    """Windows-1251 byte -> its text in an attribute value."""
    table = {}
    for b in range(256):
        if b == 0x98:
            ch = "\u0098"  # unassigned in Windows-1251; kept as its own code point
        else:
            ch = bytes([b]).decode("cp1251")
        if ch == "&":
            ch = "&amp;"
        elif ch == "<":
            ch = "&lt;"
        elif ch == ">":
            ch = "&gt;"
        elif ch == '"':
            ch = "&quot;"
        elif ch == "\t":
            ch = "&#9;"
        elif b < 0x20:
            ch = "\ufffd"
        table[b] = ch
    return table


VALUES = value_table()


def v(cell):
    """A cell (bytes) as an escaped attribute value (str)."""
    return cell.decode("latin-1").translate(VALUES)


def bench_rows(n):
    """Rows 1..n (row 0, the captions, is never written); bench/config_bench.cpp builds the same."""
    signal = "Сигнал №".encode("cp1251")
    klass = "Класс ".encode("cp1251")
    rows = []
    for i in range(1, n + 1):
        s = str(i).encode()
        rows.append([
            s,
            signal + s + (b' "A&B" <1>' if i % 10 == 0 else b""),
            str(1000 + i).encode(),
            str(5000 + i).encode(),
            b"1" if i % 2 else b"2",
            b"1",
            klass + str(i % 5).encode() if i % 3 == 0 else b"",
            str(20000 + i).encode(),
            b"1" if i % 4 != 3 else b"",
            b"1" if i % 4 != 1 else b"",
        ])
    return rows


def stamp(time_, host, user):
    return f' g:cht="{time_}" g:chu="{host}\\{user}"'


HEAD = ['<?xml version="1.0" encoding="UTF-8"?>', '<InterfaceSSHConfig xmlns:g="urn:1">']
STATION_HEAD = ['<TMSTATION' + stamp("26.08.2015 14:03:16", PRIMARY, "TM") + '>', ' <TMD85000000>',
                '  <TMADAPT.24TcprawTCP_0>']
STATION_TAIL = ['    </TMO_IEC_870_5_104>', '   </TMPORT.24Tcpraw>', '  </TMADAPT.24TcprawTCP_0>', ' </TMD85000000>',
                '</TMSTATION>', '</InterfaceSSHConfig>']


def reception(rows, channel, rtu):
    chn, rtu = str(channel), str(rtu)
    p = lambda t, u: stamp(t, PRIMARY, u)
    single = [r for r in rows if r[4] == b"1"]
    double = [r for r in rows if r[4] == b"2"]
    meas = [r for r in rows if r[5] == b"1"]
    cmds = [r for r in rows if r[3]]

    st = p("26.08.2015 13:23:08", "1")

    def status(r):
        s = f'   <STATUS{st} StatusPoint="{v(r[0])}" StatusName="{v(r[1])}"'
        if r[8] == b"1":
            s += ' StatusInvert="+ (да)"'
        if r[6]:
            s += f' StatusClass="{v(r[6])}"'
        if r[9] == b"1":
            s += ' StatusRetro="-  (нет)"'
        return s + "/>"

    an = p("26.08.2015 16:36:11", "1")
    tms = HEAD + [
        f'<CHANNEL{p("26.08.2015 16:01:27", "TM")} ChannelNum="{chn}">',
        f' <RTU{p("26.08.2015 14:06:07", "TM")} RTUNum="{rtu}" RTUName="Подстанция">',
        f'  <STATUSES{p("26.08.2015 13:22:30", "11")} StaDesc="Телесигналы однопозиционные">',
    ] + [status(r) for r in single] + [
        '  </STATUSES>',
        f'  <STATUSES{p("26.08.2015 13:22:30", "11")} StaDesc="Телесигналы двухпозиционные">',
    ] + [status(r) for r in double] + [
        '  </STATUSES>',
        f'  <ANALOGS{p("26.08.2015 16:36:00", "1")} AnaDesc="Телеизмерения">',
    ] + [f'   <ANALOG{an} AnalogPoint="{v(r[0])}" AnalogName="{v(r[1])}"/>' for r in meas] + [
        '  </ANALOGS>', '</RTU>', '</CHANNEL>', '<TMS_ST_CLASSES>',
        f' <TMS_ST_CLASS{p("26.08.2015 15:55:54", "11")} TmsStClassNum="1" TmsStClassName="111111"/>',
        '</TMS_ST_CLASSES>', '</InterfaceSSHConfig>',
    ]

    def entry(element, kind, time_, r, addr):
        return (f'        <{element}{p(time_, "TM")} iec101PV{kind}Addr="{v(addr)}" iec101PV{kind}TmsChn="{chn}" '
                f'iec101PV{kind}TmsRtu="{rtu}" iec101PV{kind}TmsPt="{v(r[0])}"/>')

    hw = HEAD + STATION_HEAD + [
        f'   <TMPORT.24Tcpraw{p("26.08.2015 14:04:18", "TM")} TmPnum.24Tcpraw="1" BP.240RawName="port" '
        f'BP.240RawRemIpAddr="{REMOTE_ADDRESS}" BP.240RawRemIpPort="2404">',
        f'    <TMO_IEC_870_5_104{p("26.08.2015 14:03:44", "TM")}>',
        f'     <iec104Recv{p("26.08.2015 14:03:49", "TM")}>',
        f'      <iec101PrimAsdu{p("26.08.2015 14:03:59", "TM")} iec101PAAsduAddr="1" iec101PAName="1">',
        f'       <iec101PrimStg{p("26.08.2015 14:05:22", "TM")} iec101PStgName="GroupTS_Однопозиц">',
    ] + [entry("iec101PrimSt", "St", "26.08.2015 14:05:36", r, r[2]) for r in single] + [
        '       </iec101PrimStg>',
        f'       <iec101PrimStg{p("26.08.2015 15:29:54", "zz")} iec101PStgName="GroupTS_Двухпозиц">',
    ] + [entry("iec101PrimStb", "Stb", "26.08.2015 14:05:36", r, r[2]) for r in double] + [
        '       </iec101PrimStg>',
        f'       <iec101PrimAng{p("26.08.2015 15:28:54", "TM")} iec101PAngName="Телеизмерения">',
    ] + [entry("iec101PrimAnf", "Anf", "26.08.2015 15:29:10", r, r[2]) for r in meas] + [
        '       </iec101PrimAng>',
        f'       <iec101PrimTcg{p("26.08.2015 15:30:22", "TM")} iec101PTcgName="Телеуправление">',
    ] + [entry("iec101PrimTc", "Tc", "26.08.2015 15:30:35", r, r[3]) for r in cmds] + [
        '       </iec101PrimTcg>', '      </iec101PrimAsdu>', '     </iec104Recv>',
    ] + STATION_TAIL
    return tms, hw


def retransmission(rows):
    s = stamp("27.08.2015 11:23:52", SECONDARY, "11")

    def entry(element, kind, r):
        return (f'        <{element}{s} iec101SV{kind}Addr="{v(r[7])}" iec101SV{kind}TmsChn="{v(r[0])}" '
                f'iec101SV{kind}TmsRtu="{v(r[2])}" iec101SV{kind}TmsPt="{v(r[4])}"/>')

    return HEAD + STATION_HEAD + [
        f'   <TMPORT.24Tcpraw{s} TmPnum.24Tcpraw="250" BP.240RawName="Ретрансляция" BP.240RawRole="+ (сервер)" '
        f'BP.240RawOurIpPort="2404">',
        f'    <TMO_IEC_870_5_104{s}>',
        f'     <iec104Send{s} iec104SSTimeCorr="0 (игнорировать)">',
        f'      <iec101SecAsdu{s} iec101SAAsduAddr="201">',
        f'       <iec101SecStg{s}>',
    ] + [entry("iec101SecSt", "St", r) for r in rows if r[8] == b"1"] + [
        '       </iec101SecStg>',
        f'       <iec101SecAng{s}>',
    ] + [entry("iec101SecAnf", "Anf", r) for r in rows if r[9] == b"1"] + [
        '       </iec101SecAng>', '      </iec101SecAsdu>', '     </iec104Send>',
    ] + STATION_TAIL


def save(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))


def main():
    folder = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    os.makedirs(os.path.join(folder, "retransmission"), exist_ok=True)
    rows = bench_rows(n)

    start = time.perf_counter()
    tms, hw = reception(rows, 1, 63)
    save(os.path.join(folder, "tms.cfg"), tms)
    save(os.path.join(folder, "hw.cfg"), hw)
    del tms, hw
    took_reception = time.perf_counter() - start

    start = time.perf_counter()
    save(os.path.join(folder, "retransmission", "hw.cfg"), retransmission(rows))
    took_retransmission = time.perf_counter() - start

    print(f"python_reception {took_reception:.3f}")
    print(f"python_retransmission {took_retransmission:.3f}")


if __name__ == "__main__":
    main()
