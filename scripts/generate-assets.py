#!/usr/bin/python3
"""Draws the built-in artwork catalogue into resource/assets/.

Every motif is built from simple geometry (circles, polygons, Bezier curves, thick lines) and
merged with shapely, so that an outline never crosses itself and a cut follows one clean line.
Each motif is written twice: as outlines ("shapes_*.svg", stroke only) and as filled areas
("engraves_*.svg"). The products are complete designs whose lines carry a class: "cut" for
cutting, "score" for light engraving, "engrave" for filled areas.

Needs Debian's python3-shapely; run it again after changing a drawing:

    /usr/bin/python3 scripts/generate-assets.py
"""

import json
import math
import os
import sys

from shapely import affinity
from shapely.geometry import (LineString, MultiLineString, MultiPolygon, Point, Polygon,
                              box as shapely_box)
from shapely.ops import unary_union

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resource", "assets")

PT_PER_MM = 72 / 25.4
BOX_MM = 100.0
MOTIF_MM = 84.0
QUAD = 48  # segments per quarter circle: smooth at 100 mm


# --- primitives (millimetres, y grows downwards) ------------------------------------------------

def circle(cx, cy, r):
    return Point(cx, cy).buffer(r, QUAD)


def ellipse(cx, cy, rx, ry, angle=0.0):
    e = affinity.scale(Point(0, 0).buffer(1, QUAD), rx, ry)
    e = affinity.rotate(e, angle, origin=(0, 0))
    return affinity.translate(e, cx, cy)


def rect(x, y, w, h, r=0.0):
    if r <= 0:
        return shapely_box(x, y, x + w, y + h)
    return shapely_box(x + r, y + r, x + w - r, y + h - r).buffer(r, QUAD)


def poly(points):
    return Polygon(points).buffer(0)


def regular(n, cx, cy, r, rotation=-90.0):
    return Polygon([(cx + r * math.cos(math.radians(rotation + 360.0 * i / n)),
                     cy + r * math.sin(math.radians(rotation + 360.0 * i / n)))
                    for i in range(n)])


def star(n, cx, cy, r1, r2, rotation=-90.0):
    pts = []
    for i in range(2 * n):
        r = r1 if i % 2 == 0 else r2
        a = math.radians(rotation + 180.0 * i / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return Polygon(pts)


def bezier(segments, steps=40):
    """Points along joined cubic Bezier segments ((p0, c1, c2, p3), ...)."""
    pts = []
    for p0, c1, c2, p3 in segments:
        for i in range(steps + (1 if (p0, c1, c2, p3) == segments[-1] else 0)):
            t = i / steps
            u = 1 - t
            pts.append((u ** 3 * p0[0] + 3 * u * u * t * c1[0] + 3 * u * t * t * c2[0]
                        + t ** 3 * p3[0],
                        u ** 3 * p0[1] + 3 * u * u * t * c1[1] + 3 * u * t * t * c2[1]
                        + t ** 3 * p3[1]))
    return pts


def curve(*segments):
    return Polygon(bezier(list(segments))).buffer(0)


def arc_points(cx, cy, r, a0, a1, steps=64):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps)))
            for i in range(steps + 1)]


def thick(points, width, cap="round"):
    style = {"round": 1, "flat": 2, "square": 3}[cap]
    return LineString(points).buffer(width / 2, QUAD, cap_style=style, join_style=1)


def band(cx, cy, r_outer, r_inner, a0=None, a1=None):
    if a0 is None:
        return circle(cx, cy, r_outer).difference(circle(cx, cy, r_inner))
    outer = arc_points(cx, cy, r_outer, a0, a1)
    inner = arc_points(cx, cy, r_inner, a1, a0)
    return Polygon(outer + inner).buffer(0)


def union(*parts):
    return unary_union(list(parts))


def rounded(geometry, r):
    """Softens corners: a small closing and opening keeps shapes friendly to cut."""
    return geometry.buffer(r, QUAD).buffer(-2 * r, QUAD).buffer(r, QUAD)


def mirror_x(geometry, axis=50.0):
    return affinity.scale(geometry, -1, 1, origin=(axis, 0))


# --- motifs --------------------------------------------------------------------------------------
# Each returns a polygonal area, or ("lines", [...]) for motifs that are lines by nature.

def m_circle():
    return circle(50, 50, 40)


def m_triangle():
    return regular(3, 50, 50, 45)


def m_righttriangle():
    return poly([(10, 90), (90, 90), (10, 10)])


def m_square():
    return rect(10, 10, 80, 80)


def m_pentagon():
    return regular(5, 50, 50, 45)


def m_hexagon():
    return regular(6, 50, 50, 45, 0)


def m_line():
    return ("lines", [[(8, 50), (92, 50)]], 2.0)


def m_star():
    return star(5, 50, 50, 46, 46 * 0.382)


def m_moon():
    return circle(50, 50, 40).difference(circle(66, 38, 33))


def m_arrow():
    return poly([(8, 40), (56, 40), (56, 22), (92, 50), (56, 78), (56, 60), (8, 60)])


def m_plus():
    return union(rect(36, 10, 28, 80), rect(10, 36, 80, 28))


def m_balloonA():
    body = rect(8, 14, 84, 56, 14)
    tail = poly([(26, 64), (44, 64), (20, 88)])
    return rounded(union(body, tail), 0.8)


def m_balloonB():
    body = ellipse(50, 44, 42, 30)
    tail = curve(((40, 70), (38, 80), (30, 88), (18, 92)),
                 ((18, 92), (32, 86), (46, 80), (58, 72)),
                 ((58, 72), (52, 72), (46, 71), (40, 70)))
    return rounded(union(body, tail), 0.8)


def m_heartA():
    pts = []
    for i in range(720):
        t = 2 * math.pi * i / 720
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((50 + 2.6 * x, 46 - 2.6 * y))
    return Polygon(pts)


def m_heartB():
    r = 22
    lobes = union(circle(50 - r * 0.95, 38, r), circle(50 + r * 0.95, 38, r))
    tip = poly([(50 - r * 0.95 - r * math.cos(math.radians(45)) * 1.0, 38 + r * 0.7),
                (50, 88),
                (50 + r * 0.95 + r * math.cos(math.radians(45)) * 1.0, 38 + r * 0.7),
                (50, 30)])
    return rounded(union(lobes, tip, poly([(50 - 2 * r + 1, 40), (50 + 2 * r - 1, 40),
                                          (50, 88)])), 1.0)


def m_spade():
    heart = affinity.rotate(m_heartA(), 180, origin=(50, 50))
    heart = affinity.scale(heart, 0.92, 0.88, origin=(50, 40))
    heart = affinity.translate(heart, 0, -8)
    stem = curve(((50, 62), (50, 76), (44, 86), (34, 90)),
                 ((34, 90), (44, 90), (56, 90), (66, 90)),
                 ((66, 90), (56, 86), (50, 76), (50, 62)))
    return rounded(union(heart, stem), 0.6)


def m_club():
    r = 17
    leaves = union(circle(50, 28, r), circle(31, 56, r), circle(69, 56, r), circle(50, 50, 10))
    stem = curve(((50, 54), (50, 74), (44, 84), (34, 90)),
                 ((34, 90), (44, 90), (56, 90), (66, 90)),
                 ((66, 90), (56, 84), (50, 74), (50, 54)))
    return rounded(union(leaves, stem), 2.0)


def m_diamond():
    return curve(((50, 8), (60, 26), (70, 38), (84, 50)),
                 ((84, 50), (70, 62), (60, 74), (50, 92)),
                 ((50, 92), (40, 74), (30, 62), (16, 50)),
                 ((16, 50), (30, 38), (40, 26), (50, 8)))


def m_note():
    head1 = ellipse(30, 78, 13, 9, -25)
    head2 = ellipse(74, 70, 13, 9, -25)
    stem1 = rect(38.5, 22, 4.5, 56)
    stem2 = rect(82.5, 14, 4.5, 56)
    beam = poly([(38.5, 22), (87, 14), (87, 26), (38.5, 34)])
    return union(head1, head2, stem1, stem2, beam)


def m_gear():
    teeth = 12
    outer, root = 44, 36
    pts = []
    for i in range(teeth):
        a = 360.0 / teeth * i
        for da, r in ((-9.5, root), (-6, outer), (6, outer), (9.5, root)):
            pts.append((50 + r * math.cos(math.radians(a + da)),
                        50 + r * math.sin(math.radians(a + da))))
    body = union(Polygon(pts), circle(50, 50, root))
    body = rounded(body, 0.8)
    return body.difference(circle(50, 50, 13))


def m_padlock():
    shackle = band(50, 40, 24, 16, 180, 360)
    legs = union(rect(26, 40, 8, 12), rect(66, 40, 8, 12))
    body = rect(16, 46, 68, 46, 7)
    keyhole = union(circle(50, 64, 6), poly([(47, 66), (53, 66), (55, 80), (45, 80)]))
    return union(shackle, legs, body).difference(keyhole)


def m_key():
    head = circle(26, 50, 18).difference(circle(26, 50, 8))
    shaft = rect(40, 45, 52, 10, 1.5)
    bits = union(rect(72, 52, 6, 16, 1), rect(83, 52, 6, 12, 1), rect(62, 52, 5, 9, 1))
    return rounded(union(head, shaft, bits), 0.8)


def m_telephone():
    grip = thick(arc_points(50, 76, 46, 215, 325, 48), 13)
    ear = affinity.rotate(rect(6, 46, 26, 16, 7), -30, origin=(19, 54))
    mouth = affinity.rotate(rect(68, 46, 26, 16, 7), 30, origin=(81, 54))
    base = poly([(24, 60), (76, 60), (86, 90), (14, 90)])
    base = rounded(base, 3)
    dial = circle(50, 74, 8)
    return union(grip, ear, mouth, base.difference(dial), band(50, 74, 4, 0.01))


def m_mail():
    env = rect(8, 20, 84, 60, 4)
    flap = thick([(10, 23), (50, 54), (90, 23)], 2.4, "flat")
    return env.difference(flap)


def m_wifi():
    dot = circle(50, 80, 7)
    arcs = [band(50, 80, r + 5, r - 5, 225, 315) for r in (22, 42, 62)]
    arcs = [rounded(a, 0.8) for a in arcs]
    return union(dot, *arcs)


def m_car():
    body = rounded(poly([(6, 70), (6, 54), (14, 48), (30, 46), (40, 30), (68, 30), (80, 46),
                         (92, 50), (94, 70)]), 3)
    wheel_gaps = union(circle(26, 70, 12), circle(74, 70, 12))
    body = body.difference(wheel_gaps)
    wheels = union(circle(26, 70, 9.5), circle(74, 70, 9.5))
    hubs = union(circle(26, 70, 3.5), circle(74, 70, 3.5))
    windows = union(poly([(43, 35), (52, 35), (52, 46), (36, 46)]),
                    poly([(56, 35), (66, 35), (74, 46), (56, 46)]))
    windows = rounded(windows, 1)
    return union(body.difference(windows), wheels.difference(hubs))


def m_train():
    boiler = rect(8, 40, 56, 28, 4)
    cab = rect(58, 24, 30, 44, 3)
    roof = rect(54, 20, 38, 6, 2)
    chimney = poly([(16, 22), (28, 22), (25, 40), (19, 40)])
    dome = ellipse(40, 40, 7, 6)
    front = poly([(8, 64), (2, 74), (14, 74)])
    frame = rect(4, 66, 88, 6, 1)
    body = union(boiler, cab, roof, chimney, dome, front, frame)
    window = rect(66, 32, 14, 14, 2)
    body = body.difference(window)
    wheels = union(circle(22, 80, 9), circle(46, 80, 9), circle(76, 78, 11))
    body = body.difference(wheels.buffer(1.6))
    hubs = union(circle(22, 80, 3), circle(46, 80, 3), circle(76, 78, 3.5))
    return union(body, wheels.difference(hubs))


def m_ship():
    hull = poly([(4, 60), (96, 60), (82, 84), (16, 84)])
    hull = rounded(hull, 2)
    deck = rect(22, 44, 54, 17, 2)
    bridge = rect(32, 30, 30, 15, 2)
    funnel = poly([(66, 18), (78, 18), (76, 45), (66, 45)])
    ship = union(hull, deck, bridge, funnel)
    holes = union(*[circle(x, 71, 3.2) for x in (28, 42, 56, 70)],
                  rect(26, 49, 8, 6, 1), rect(38, 49, 8, 6, 1), rect(50, 49, 8, 6, 1),
                  rect(38, 34, 16, 6, 1))
    stripe = rect(60, 24, 24, 3)
    return ship.difference(holes).difference(stripe)


def m_airplane():
    fuselage = union(ellipse(50, 50, 7, 44), rect(43, 30, 14, 44))
    fuselage = fuselage.intersection(rect(0, 6, 100, 90))
    wings = poly([(46, 38), (54, 38), (94, 60), (94, 66), (54, 54), (46, 54), (6, 66), (6, 60)])
    tail = poly([(47, 78), (53, 78), (70, 90), (70, 94), (53, 90), (47, 90), (30, 94), (30, 90)])
    return rounded(union(fuselage, wings, tail), 1.0)


def m_apple():
    body = union(circle(38, 58, 28), circle(62, 58, 28), ellipse(50, 70, 30, 22))
    top_notch = ellipse(50, 30, 8, 6)
    body = rounded(body.difference(top_notch), 2)
    stem = thick([(50, 34), (51, 24), (54, 14)], 4)
    leaf = curve(((56, 22), (62, 10), (76, 8), (84, 12)),
                 ((84, 12), (78, 22), (66, 26), (56, 22)))
    return union(body, stem, leaf)


def m_grape():
    r = 9
    centres = []
    rows = [4, 3, 3, 2, 1]
    y = 38
    for n in rows:
        x0 = 50 - (n - 1) * r
        for i in range(n):
            centres.append((x0 + 2 * r * i, y))
        y += r * 1.72
    berries = union(*[circle(x, y, r - 0.6) for x, y in centres])
    stem = thick([(50, 30), (52, 20), (58, 12)], 3.5)
    leaf = curve(((54, 22), (60, 10), (78, 8), (88, 18)),
                 ((88, 18), (78, 26), (64, 28), (54, 22)))
    return union(berries, stem, leaf)


def m_strawberry():
    body = curve(((50, 92), (30, 84), (14, 56), (18, 40)),
                 ((18, 40), (22, 26), (40, 28), (50, 30)),
                 ((50, 30), (60, 28), (78, 26), (82, 40)),
                 ((82, 40), (86, 56), (70, 84), (50, 92)))
    seeds = []
    for row, (y, xs) in enumerate(((44, (30, 43, 57, 70)), (57, (36, 50, 64)),
                                   (70, (42, 58)), (81, (50,)))):
        for x in xs:
            seeds.append(ellipse(x, y, 1.6, 2.6))
    leaves = star(6, 50, 28, 17, 6, -90)
    leaves = rounded(leaves, 0.8)
    stem = thick([(50, 26), (50, 10)], 4)
    return union(body.difference(union(*seeds)), leaves, stem)


def m_banana():
    outer = circle(30, 20, 66)
    inner = circle(22, 6, 62)
    crescent = outer.difference(inner).intersection(rect(0, 0, 100, 100))
    crescent = crescent.intersection(poly([(0, 30), (92, 0), (100, 100), (0, 100)]))
    crescent = rounded(crescent, 2)
    tip = thick([(86, 34), (93, 22)], 5)
    return union(crescent, tip)


def m_watermelon():
    rind = band(50, 30, 46, 0.001, 0, 180)
    flesh = band(50, 30, 38, 0.001, 0, 180)
    rind = rind.difference(band(50, 30, 40.5, 0.001, 0, 180))
    seeds = union(*[affinity.rotate(ellipse(50 + r * math.cos(math.radians(a)),
                                            30 + r * math.sin(math.radians(a)), 1.8, 3), a - 90,
                                    origin=(50 + r * math.cos(math.radians(a)),
                                            30 + r * math.sin(math.radians(a))))
                    for r, a in ((16, 50), (16, 90), (16, 130), (28, 35), (28, 70), (28, 110),
                                 (28, 145))])
    return union(rind, flesh.difference(seeds))


def m_fork():
    handle = curve(((46, 92), (44, 74), (46, 58), (48, 46)),
                   ((48, 46), (49, 46), (51, 46), (52, 46)),
                   ((52, 46), (54, 58), (56, 74), (54, 92)),
                   ((54, 92), (52, 94), (48, 94), (46, 92)))
    neck = curve(((38, 30), (38, 42), (44, 46), (48, 50)),
                 ((48, 50), (49, 50), (51, 50), (52, 50)),
                 ((52, 50), (56, 46), (62, 42), (62, 30)),
                 ((62, 30), (50, 30), (50, 30), (38, 30)))
    tines = union(*[rect(x, 6, 3.4, 27, 1.6) for x in (38, 44.2, 50.4, 56.6)])
    return rounded(union(handle, neck, tines), 0.5)


def m_spoon():
    bowl = ellipse(50, 26, 15, 21)
    handle = curve(((47, 44), (45, 60), (44, 78), (45, 90)),
                   ((45, 90), (47, 95), (53, 95), (55, 90)),
                   ((55, 90), (56, 78), (55, 60), (53, 44)),
                   ((53, 44), (51, 42), (49, 42), (47, 44)))
    return rounded(union(bowl, handle), 0.6)


def m_knife():
    blade = curve(((46, 56), (44, 36), (46, 18), (54, 6)),
                  ((54, 6), (56, 20), (56, 40), (55, 56)),
                  ((55, 56), (52, 56), (49, 56), (46, 56)))
    bolster = rect(44.5, 55, 12, 4, 1)
    handle = rect(45.5, 58, 10, 36, 4)
    rivets = union(circle(50.5, 68, 1.5), circle(50.5, 84, 1.5))
    return union(blade, bolster, handle.difference(rivets))


def m_chopsticks():
    a = poly([(30, 6), (35, 6), (44, 94), (41, 94)])
    b = poly([(56, 6), (61, 6), (59, 94), (56, 94)])
    rest = rect(28, 76, 44, 7, 3.5)
    return rounded(union(a, b, rest), 0.5)


def m_coffee():
    cup = curve(((20, 36), (20, 36), (72, 36), (72, 36)),
                ((72, 36), (72, 60), (66, 74), (46, 76)),
                ((46, 76), (26, 74), (20, 60), (20, 36)))
    handle = band(72, 50, 12, 6, -90, 90)
    saucer = ellipse(46, 80, 36, 6)
    steam = union(*[thick([(x + 3 * math.sin(t / 3.0), 28 - t) for t in range(0, 19)], 3)
                    for x in (36, 46, 56)])
    return union(cup, handle, saucer, steam)


def m_snow():
    parts = []
    for k in range(6):
        a = math.radians(60 * k - 90)
        tip = (50 + 44 * math.cos(a), 50 + 44 * math.sin(a))
        parts.append(thick([(50, 50), tip], 5))
        for d, length in ((20, 11), (32, 8)):
            base = (50 + d * math.cos(a), 50 + d * math.sin(a))
            for side in (-1, 1):
                b = a + side * math.radians(55)
                parts.append(thick([base, (base[0] + length * math.cos(b),
                                           base[1] + length * math.sin(b))], 4))
    return union(*parts, regular(6, 50, 50, 8, 0))


def m_waterdrop():
    return curve(((50, 6), (58, 24), (80, 44), (80, 62)),
                 ((80, 62), (80, 80), (66, 94), (50, 94)),
                 ((50, 94), (34, 94), (20, 80), (20, 62)),
                 ((20, 62), (20, 44), (42, 24), (50, 6)))


def m_unbrella():
    canopy = band(50, 50, 44, 0.001, 180, 360)
    scallops = union(*[circle(x, 50, 7.3) for x in (13.3, 35.7, 64.3, 86.7)])
    canopy = canopy.difference(scallops)
    canopy = rounded(union(canopy, circle(50, 6, 3)), 0.5)
    shaft = rect(48, 40, 4, 42)
    hook = band(42, 82, 10, 6, 0, 180)
    return union(canopy, shaft, hook)


def m_cloud():
    return rounded(union(circle(30, 56, 18), circle(50, 44, 24), circle(72, 54, 18),
                         circle(86, 66, 10), circle(14, 66, 10), rect(14, 56, 72, 20)), 1)


def petal_flower(notched):
    petals = []
    for k in range(5):
        a = 72 * k - 90
        p = ellipse(50, 30, 13, 22)
        if notched:
            p = p.difference(poly([(50, 9), (46, 2), (54, 2)]))
            p = p.difference(poly([(47, 4), (50, 12), (53, 4)]))
        petals.append(affinity.rotate(p, a + 90, origin=(50, 50)))
    flower = rounded(union(*petals, circle(50, 50, 12)), 0.5)
    return flower.difference(circle(50, 50, 5))


def m_cherryblossom():
    return petal_flower(True)


def m_plumblossom():
    petals = [circle(50 + 25 * math.cos(math.radians(72 * k - 90)),
                     50 + 25 * math.sin(math.radians(72 * k - 90)), 19) for k in range(5)]
    flower = union(*petals, circle(50, 50, 18))
    stamens = union(*[thick([(50, 50), (50 + 11 * math.cos(math.radians(72 * k - 54)),
                                         50 + 11 * math.sin(math.radians(72 * k - 54)))], 1.6)
                      for k in range(5)], circle(50, 50, 3.5))
    return flower.difference(stamens)


def m_butterfly():
    upper = affinity.rotate(ellipse(30, 32, 22, 15), 30, origin=(30, 32))
    lower = affinity.rotate(ellipse(34, 66, 15, 11), -30, origin=(34, 66))
    left = union(upper, lower)
    wings = union(left, mirror_x(left))
    spots = union(circle(27, 30, 5), mirror_x(circle(27, 30, 5)), circle(33, 66, 3.5),
                  mirror_x(circle(33, 66, 3.5)))
    body = ellipse(50, 52, 4, 28)
    antennae = union(thick([(48, 26), (42, 10), (38, 8)], 1.8),
                     thick([(52, 26), (58, 10), (62, 8)], 1.8))
    return union(wings.difference(spots).difference(body.buffer(1.5)), body, antennae)


def m_dog():
    head = union(ellipse(50, 52, 30, 32), ellipse(50, 70, 20, 16))
    ear = affinity.rotate(ellipse(20, 46, 10, 24), 15, origin=(20, 46))
    ears = union(ear, mirror_x(ear))
    face = union(head, ears)
    features = union(circle(38, 50, 4), circle(62, 50, 4), ellipse(50, 66, 7, 5),
                     thick([(50, 70), (50, 76)], 2),
                     thick(arc_points(44, 74, 6, 20, 160, 16), 2),
                     thick(arc_points(56, 74, 6, 20, 160, 16), 2))
    return face.difference(features)


def m_cat():
    head = ellipse(50, 58, 36, 30)
    ear = poly([(18, 48), (20, 12), (44, 32)])
    ears = rounded(union(ear, mirror_x(ear)), 1.5)
    inner_ear = poly([(24, 38), (25, 22), (36, 32)])
    face = union(head, ears).difference(union(inner_ear, mirror_x(inner_ear)))
    features = union(ellipse(37, 56, 4, 6), ellipse(63, 56, 4, 6),
                     poly([(46, 66), (54, 66), (50, 71)]),
                     thick(arc_points(45, 71, 5, 20, 160, 16), 1.8),
                     thick(arc_points(55, 71, 5, 20, 160, 16), 1.8))
    whiskers = union(*[thick(line, 1.4) for line in ([(30, 64), (10, 60)], [(30, 68), (10, 70)],
                                                      [(70, 64), (90, 60)], [(70, 68), (90, 70)])])
    return union(face.difference(features), whiskers)


def m_female():
    ring = band(50, 36, 28, 20)
    cross = union(rect(46, 62, 8, 32), rect(34, 74, 32, 8))
    return union(ring, cross)


def m_male():
    ring = band(40, 60, 28, 20)
    shaft = thick([(58, 42), (82, 18)], 8, "flat")
    head = poly([(60, 12), (90, 10), (88, 40)])
    return union(ring, shaft, head)


def m_jackolantern():
    body = union(ellipse(50, 58, 42, 32), ellipse(34, 58, 20, 31), ellipse(66, 58, 20, 31))
    stem = poly([(46, 30), (54, 30), (58, 14), (50, 14)])
    stem = rounded(stem, 1)
    eyes = union(poly([(28, 54), (40, 54), (34, 42)]), poly([(60, 54), (72, 54), (66, 42)]))
    nose = poly([(46, 64), (54, 64), (50, 58)])
    mouth = poly([(26, 70), (34, 74), (38, 70), (44, 75), (50, 71), (56, 75), (62, 70), (66, 74),
                  (74, 70), (68, 82), (60, 79), (56, 84), (50, 80), (44, 84), (40, 79), (32, 82)])
    return union(body.difference(union(eyes, nose, mouth)), stem)


def m_ghost():
    top = union(circle(50, 40, 32), rect(18, 40, 64, 40))
    waves = union(*[circle(x, 80, 8) for x in (26, 58)])
    notches = union(*[circle(x, 82, 8.2) for x in (42, 74)], rect(10, 90, 80, 10))
    ghost = union(top, waves).difference(notches)
    ghost = rounded(ghost.intersection(rect(0, 0, 100, 90)), 1.5)
    eyes = union(ellipse(40, 38, 4.5, 7), ellipse(60, 38, 4.5, 7))
    mouth = ellipse(50, 56, 6, 7)
    return ghost.difference(union(eyes, mouth))


def m_bat():
    wing = poly([(50, 44), (36, 32), (20, 30), (4, 40), (8, 50), (16, 48), (20, 58), (28, 54),
                 (34, 64), (42, 56), (50, 64)])
    wings = union(wing, mirror_x(wing))
    body = union(ellipse(50, 52, 8, 14), circle(50, 38, 8),
                 poly([(43, 36), (44, 24), (48, 32)]), poly([(57, 36), (56, 24), (52, 32)]))
    bat = rounded(union(wings, body), 0.8)
    eyes = union(circle(47, 37, 1.6), circle(53, 37, 1.6))
    return bat.difference(eyes)


def m_spider():
    legs = []
    for side in (-1, 1):
        for k, (a, b) in enumerate(((-50, -20), (-20, 5), (10, 30), (40, 60))):
            knee = (50 + side * 26 * math.cos(math.radians(a)), 54 + 26 * math.sin(math.radians(a)) - 8)
            foot = (50 + side * 44 * math.cos(math.radians(b)), 54 + 44 * math.sin(math.radians(b)))
            legs.append(thick([(50, 54), knee, foot], 3.2))
    body = union(ellipse(50, 60, 14, 17), circle(50, 38, 9))
    thread = rect(49, 4, 2, 32)
    eyes = union(circle(46.5, 36, 1.8), circle(53.5, 36, 1.8))
    return union(*legs, body, thread).difference(eyes)


def m_spiderweb():
    spokes = 8
    lines = []
    for k in range(spokes):
        a = math.radians(360.0 / spokes * k - 90)
        lines.append([(50, 50), (50 + 44 * math.cos(a), 50 + 44 * math.sin(a))])
    for r in (10, 20, 30, 40):
        ring = []
        for k in range(spokes + 1):
            a0 = math.radians(360.0 / spokes * k - 90)
            ring.append((50 + r * math.cos(a0), 50 + r * math.sin(a0)))
            if k < spokes:
                am = math.radians(360.0 / spokes * (k + 0.5) - 90)
                ring.append((50 + (r - 3) * math.cos(am), 50 + (r - 3) * math.sin(am)))
        lines.append(ring)
    return ("lines", lines, 1.6)


def m_candy():
    middle = ellipse(50, 50, 22, 16)
    left = curve(((30, 50), (22, 44), (14, 34), (8, 32)),
                 ((8, 32), (10, 44), (10, 56), (8, 68)),
                 ((8, 68), (14, 66), (22, 56), (30, 50)))
    right = mirror_x(left)
    stripes = union(*[affinity.rotate(rect(x, 30, 3, 40), 20, origin=(x, 50))
                      for x in (41, 51)])
    return union(middle.difference(stripes), left, right)


def m_lollipop():
    head = circle(50, 36, 30)
    spiral = [(50 + (2 + 3.6 * t) * math.cos(t), 36 + (2 + 3.6 * t) * math.sin(t))
              for t in [i * 0.05 for i in range(0, 150)]]
    head = head.difference(thick(spiral, 2.2))
    stick = rect(47, 64, 6, 30, 2)
    bow = union(poly([(50, 68), (36, 62), (38, 76)]), poly([(50, 68), (64, 62), (62, 76)]))
    return union(head, stick, rounded(bow, 0.8))


def m_houseA():
    house = union(poly([(50, 10), (90, 46), (82, 46), (82, 90), (18, 90), (18, 46), (10, 46)]))
    door = rect(42, 62, 16, 28, 1)
    window = rect(26, 54, 12, 12, 1).union(rect(62, 54, 12, 12, 1))
    return rounded(house, 0.6).difference(union(door, window))


def m_houseB():
    roof = poly([(6, 46), (34, 14), (66, 14), (94, 46)])
    chimney = rect(70, 8, 9, 24)
    walls = rect(14, 44, 72, 46)
    house = rounded(union(roof, chimney, walls), 0.8)
    door = union(rect(58, 62, 16, 28), circle(66, 62, 8))
    window = rect(24, 56, 22, 18, 1)
    panes = union(rect(34.2, 56, 1.6, 18), rect(24, 64.2, 22, 1.6))
    return house.difference(door).difference(window.difference(panes))


def m_tree():
    crown = union(circle(50, 34, 24), circle(30, 46, 18), circle(70, 46, 18),
                  circle(40, 58, 16), circle(60, 58, 16))
    trunk = poly([(44, 62), (56, 62), (58, 92), (42, 92)])
    branch = thick([(50, 74), (62, 62)], 4)
    return rounded(union(crown, trunk, branch), 1)


def m_snowman():
    body = union(circle(50, 70, 22), circle(50, 38, 15))
    hat = union(rect(36, 21, 28, 4, 1), rect(40, 4, 20, 19, 1.5))
    features = union(circle(44.5, 36, 2), circle(55.5, 36, 2), poly([(49, 41), (49, 45), (60, 43)]),
                     circle(50, 62, 2.4), circle(50, 72, 2.4), circle(50, 82, 2.4))
    arms = union(thick([(30, 60), (14, 48)], 2.6), thick([(70, 60), (86, 48)], 2.6),
                 thick([(19, 51), (16, 42)], 2), thick([(81, 51), (84, 42)], 2))
    return union(body.difference(features), hat, arms)


def m_christmasbell():
    bell = curve(((50, 16), (34, 16), (28, 30), (27, 46)),
                 ((27, 46), (26, 62), (20, 70), (12, 76)),
                 ((12, 76), (30, 80), (70, 80), (88, 76)),
                 ((88, 76), (80, 70), (74, 62), (73, 46)),
                 ((73, 46), (72, 30), (66, 16), (50, 16)))
    clapper = circle(50, 84, 7)
    loop = band(50, 12, 6, 2.6)
    rim = thick(bezier([((14, 76), (32, 82), (68, 82), (86, 76))], 20), 4)
    return union(bell, clapper, loop, rim)


def m_christmasstocking():
    sock = curve(((34, 30), (34, 30), (70, 30), (70, 30)),
                 ((70, 30), (70, 50), (70, 60), (66, 70)),
                 ((66, 70), (60, 86), (40, 94), (22, 90)),
                 ((22, 90), (6, 86), (8, 66), (22, 64)),
                 ((22, 64), (30, 62), (34, 56), (34, 44)),
                 ((34, 44), (34, 38), (34, 34), (34, 30)))
    cuff = rect(28, 10, 48, 20, 4)
    gap = rect(20, 29, 64, 2)
    heel = band(22, 77, 13, 9, 90, 210)
    return union(sock.difference(gap), cuff).difference(heel.intersection(sock.buffer(-1)))


def m_santaclaushat():
    cone = curve(((14, 74), (20, 50), (36, 24), (60, 16)),
                 ((60, 16), (76, 12), (86, 22), (84, 40)),
                 ((84, 40), (78, 34), (70, 32), (64, 36)),
                 ((64, 36), (72, 50), (80, 62), (84, 74)),
                 ((84, 74), (60, 74), (40, 74), (14, 74)))
    brim = rect(8, 72, 84, 18, 9)
    pompom = circle(84, 44, 10)
    return union(cone.difference(brim.buffer(1.6)).difference(pompom.buffer(1.6)), brim, pompom)


SHAPES = [
    ("Circle", "円", "circle", m_circle),
    ("Triangle", "三角形", "triangle", m_triangle),
    ("Right Triangle", "直角三角形", "righttriangle", m_righttriangle),
    ("Square", "四角形", "square", m_square),
    ("Pentagon", "五角形", "pentagon", m_pentagon),
    ("Hexagon", "六角形", "hexagon", m_hexagon),
    ("Line", "線", "line", m_line),
    ("Star", "星", "star", m_star),
    ("Moon", "月", "moon", m_moon),
    ("Arrow", "矢印", "arrow", m_arrow),
    ("Plus", "プラス", "plus", m_plus),
    ("Balloon A", "吹き出し A", "balloonA", m_balloonA),
    ("Balloon B", "吹き出し B", "balloonB", m_balloonB),
    ("Heart A", "ハート A", "heartA", m_heartA),
    ("Heart B", "ハート B", "heartB", m_heartB),
    ("Spade", "スペード", "spade", m_spade),
    ("Club", "クラブ", "club", m_club),
    ("Diamond", "ダイヤ", "diamond", m_diamond),
    ("Note", "音符", "note", m_note),
    ("Gear", "歯車", "gear", m_gear),
    ("Padlock", "南京錠", "padlock", m_padlock),
    ("Key", "鍵", "key", m_key),
    ("Telephone", "電話", "telephone", m_telephone),
    ("Mail", "メール", "mail", m_mail),
    ("Wi-Fi", "Wi-Fi", "wifi", m_wifi),
    ("Car", "車", "car", m_car),
    ("Train", "汽車", "train", m_train),
    ("Ship", "船", "ship", m_ship),
    ("Airplane", "飛行機", "airplane", m_airplane),
    ("Apple", "りんご", "apple", m_apple),
    ("Grape", "ぶどう", "grape", m_grape),
    ("Strawberry", "いちご", "strawberry", m_strawberry),
    ("Banana", "バナナ", "banana", m_banana),
    ("Watermelon", "すいか", "watermelon", m_watermelon),
    ("Fork", "フォーク", "fork", m_fork),
    ("Spoon", "スプーン", "spoon", m_spoon),
    ("Knife", "ナイフ", "knife", m_knife),
    ("Chopsticks", "箸", "chopsticks", m_chopsticks),
    ("Coffee", "コーヒー", "coffee", m_coffee),
    ("Snow", "雪", "snow", m_snow),
    ("Water Drop", "しずく", "waterdrop", m_waterdrop),
    ("Unbrella", "傘", "unbrella", m_unbrella),
    ("Cloud", "雲", "cloud", m_cloud),
    ("Cherry Blossom", "桜", "cherryblossom", m_cherryblossom),
    ("Plum Blossom", "梅", "plumblossom", m_plumblossom),
    ("Butterfly", "蝶", "butterfly", m_butterfly),
    ("Dog", "犬", "dog", m_dog),
    ("Cat", "猫", "cat", m_cat),
    ("Female", "女性", "female", m_female),
    ("Male", "男性", "male", m_male),
    ("Jack-o'-Lantern", "ジャック・オー・ランタン", "jackolantern", m_jackolantern),
    ("Ghost", "おばけ", "ghost", m_ghost),
    ("Bat", "こうもり", "bat", m_bat),
    ("Spider", "くも", "spider", m_spider),
    ("Spider Web", "くもの巣", "spiderweb", m_spiderweb),
    ("Candy", "キャンディ", "candy", m_candy),
    ("Lollipop", "ペロペロキャンディ", "lollipop", m_lollipop),
    ("House A", "家 A", "houseA", m_houseA),
    ("House B", "家 B", "houseB", m_houseB),
    ("Tree", "木", "tree", m_tree),
    ("Snow Man", "雪だるま", "snowman", m_snowman),
    ("Bell", "ベル", "christmasbell", m_christmasbell),
    ("Christmas Stocking", "クリスマスブーツ", "christmasstocking", m_christmasstocking),
    ("Santa Claus Hat", "サンタ帽", "santaclaushat", m_santaclaushat),
]


# --- writing -------------------------------------------------------------------------------------

def fit(geometry, target=MOTIF_MM, size=BOX_MM):
    """Scales and centres a motif into the catalogue's square."""
    minx, miny, maxx, maxy = geometry.bounds
    scale = target / max(maxx - minx, maxy - miny)
    g = affinity.translate(geometry, -(minx + maxx) / 2, -(miny + maxy) / 2)
    g = affinity.scale(g, scale, scale, origin=(0, 0))
    return affinity.translate(g, size / 2, size / 2), scale


def num(value):
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def ring_path(coords, closed=True):
    pts = list(coords)
    if closed and len(pts) > 1 and pts[0] == pts[-1]:
        pts = pts[:-1]
    out = [f"M{num(pts[0][0] * PT_PER_MM)} {num(pts[0][1] * PT_PER_MM)}"]
    out += [f"L{num(x * PT_PER_MM)} {num(y * PT_PER_MM)}" for x, y in pts[1:]]
    return "".join(out) + ("Z" if closed else "")


def polygons_of(geometry):
    if isinstance(geometry, Polygon):
        return [geometry]
    if isinstance(geometry, MultiPolygon):
        return list(geometry.geoms)
    return [g for g in getattr(geometry, "geoms", []) if isinstance(g, Polygon)]


def area_path(geometry):
    geometry = geometry.simplify(0.01, preserve_topology=True)
    parts = []
    for p in polygons_of(geometry):
        parts.append(ring_path(p.exterior.coords))
        parts += [ring_path(hole.coords) for hole in p.interiors]
    return "".join(parts)


def svg_document(body, width_mm, height_mm, style=None):
    w = width_mm * PT_PER_MM
    h = height_mm * PT_PER_MM
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="{num(width_mm)}mm" '
            f'height="{num(height_mm)}mm" viewBox="0 0 {w:.5f} {h:.5f}">\n')
    if style:
        head += f"<style>\n{style}</style>\n"
    return head + body + "</svg>\n"


def write(name, text):
    with open(os.path.join(OUT, name), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def write_motif(key, motif):
    if isinstance(motif, tuple) and motif[0] == "lines":
        _, lines, width = motif
        merged = MultiLineString(lines)
        _, scale = fit(merged.buffer(width / 2))
        lines_fit = [fit_with(l, merged.buffer(width / 2)) for l in lines]
        stroke = "".join(ring_path(l, closed=False) for l in lines_fit)
        area = unary_union([LineString(l).buffer(width * scale / 2, QUAD, join_style=1)
                            for l in lines_fit])
    else:
        area, _ = fit(motif)
        stroke = area_path(area)
    write(f"shapes_{key}.svg", svg_document(
        f'<path fill="none" stroke="#000000" stroke-width="0.5" d="{stroke}"/>\n',
        BOX_MM, BOX_MM))
    write(f"engraves_{key}.svg", svg_document(
        f'<path fill="#000000" fill-rule="evenodd" d="{area_path(area)}"/>\n', BOX_MM, BOX_MM))


def fit_with(coords, reference):
    minx, miny, maxx, maxy = reference.bounds
    scale = MOTIF_MM / max(maxx - minx, maxy - miny)
    cx, cy = (minx + maxx) / 2, (miny + maxy) / 2
    return [((x - cx) * scale + BOX_MM / 2, (y - cy) * scale + BOX_MM / 2) for x, y in coords]


# --- products ------------------------------------------------------------------------------------

PRODUCT_STYLE = (".cut{fill:none;stroke:#ff0000;stroke-width:0.3}\n"
                 ".score{fill:none;stroke:#0000ff;stroke-width:0.3}\n"
                 ".engrave{fill:#000000;stroke:none}\n")

# Stroke digits on a 4 x 6 cell (x right, y down), for the numbers of the ruler.
DIGITS = {
    "0": [[(0, 0), (4, 0), (4, 6), (0, 6), (0, 0)]],
    "1": [[(1, 1), (2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "2": [[(0, 0), (4, 0), (4, 3), (0, 3), (0, 6), (4, 6)]],
    "3": [[(0, 0), (4, 0), (4, 6), (0, 6)], [(0, 3), (4, 3)]],
    "4": [[(0, 0), (0, 3), (4, 3)], [(3, 0), (3, 6)]],
    "5": [[(4, 0), (0, 0), (0, 3), (4, 3), (4, 6), (0, 6)]],
    "6": [[(4, 0), (0, 0), (0, 6), (4, 6), (4, 3), (0, 3)]],
    "7": [[(0, 0), (4, 0), (4, 6)]],
    "8": [[(0, 0), (4, 0), (4, 6), (0, 6), (0, 0)], [(0, 3), (4, 3)]],
    "9": [[(4, 3), (0, 3), (0, 0), (4, 0), (4, 6), (0, 6)]],
}


def text_lines(text, x, y, height):
    s = height / 6.0
    lines = []
    for i, ch in enumerate(text):
        for stroke in DIGITS[ch]:
            lines.append([(x + (px + i * 6) * s, y + py * s) for px, py in stroke])
    return lines


def mm_path(coords, closed):
    pts = list(coords)
    if closed and len(pts) > 1 and pts[0] == pts[-1]:
        pts = pts[:-1]
    out = [f"M{num(pts[0][0])} {num(pts[0][1])}"]
    out += [f"L{num(x)} {num(y)}" for x, y in pts[1:]]
    return "".join(out) + ("Z" if closed else "")


class Product:
    """A design in millimetres; written with a view box in points like the shapes."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.items = []

    def area(self, cls, geometry):
        geometry = geometry.simplify(0.005, preserve_topology=True)
        d = "".join(mm_path(p.exterior.coords, True)
                    + "".join(mm_path(h.coords, True) for h in p.interiors)
                    for p in polygons_of(geometry))
        self.items.append((cls, d))

    def lines(self, cls, lines):
        self.items.append((cls, "".join(mm_path(l, False) for l in lines)))

    def text(self):
        body = f'<g transform="scale({PT_PER_MM:.7f})">\n'
        for cls, d in self.items:
            if d:
                body += f'<path class="{cls}" d="{d}"/>\n'
        body += "</g>\n"
        return svg_document(body, self.width, self.height, PRODUCT_STYLE)


def p_ruler():
    p = Product(100, 28)
    p.area("cut", rect(0.5, 0.5, 99, 27, 3).difference(circle(93, 20, 2.5)))
    ticks = []
    for i in range(0, 81):
        x = 6 + i
        length = 8 if i % 10 == 0 else (5.5 if i % 5 == 0 else 3.5)
        ticks.append([(x, 0.5), (x, 0.5 + length)])
    p.lines("score", ticks)
    numbers = []
    for cm in range(0, 9):
        label = str(cm)
        w = len(label) * 6 * (3 / 6.0) - 1
        numbers += text_lines(label, 6 + cm * 10 - w / 2, 11, 3)
    p.lines("score", numbers)
    return p


def puzzle_edge(a, b, tab):
    """Points from a to b; tab is +1/-1 for a knob on either side, 0 for a straight edge."""
    (x0, y0), (x1, y1) = a, b
    if tab == 0:
        return [a, b]
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    nx, ny = -uy * tab, ux * tab
    shape = [(0.0, 0.0), (0.35, 0.0), (0.38, 0.06), (0.34, 0.16), (0.36, 0.24), (0.44, 0.28),
             (0.5, 0.285), (0.56, 0.28), (0.64, 0.24), (0.66, 0.16), (0.62, 0.06), (0.65, 0.0),
             (1.0, 0.0)]
    pts = [(u, v) for u, v in shape]
    smooth = LineString(pts).simplify(0)
    out = []
    for u, v in smooth.coords:
        out.append((x0 + ux * u * length + nx * v * length, y0 + uy * u * length + ny * v * length))
    return out


def p_puzzle20():
    cols, rows, cell = 5, 4, 19
    p = Product(cols * cell + 2, rows * cell + 2)
    x0 = y0 = 1
    lines = []
    seed = 7
    for r in range(1, rows):
        for c in range(cols):
            seed = (seed * 1103515245 + 12345) % 2 ** 31
            tab = 1 if seed % 2 else -1
            a = (x0 + c * cell, y0 + r * cell)
            b = (x0 + (c + 1) * cell, y0 + r * cell)
            lines.append(puzzle_edge(a, b, tab))
    for c in range(1, cols):
        for r in range(rows):
            seed = (seed * 1103515245 + 12345) % 2 ** 31
            tab = 1 if seed % 2 else -1
            a = (x0 + c * cell, y0 + r * cell)
            b = (x0 + c * cell, y0 + (r + 1) * cell)
            lines.append(puzzle_edge(a, b, tab))
    p.lines("cut", [list(rect(x0, y0, cols * cell, rows * cell, 2).exterior.coords)])
    p.lines("cut", lines)
    return p


def p_glasses():
    p = Product(100, 40)
    lens_l = ellipse(28, 22, 17, 13)
    lens_r = ellipse(72, 22, 17, 13)
    frame = union(lens_l.buffer(4), lens_r.buffer(4), rect(40, 14, 20, 6, 3),
                  thick([(8, 16), (3.5, 12)], 4), thick([(92, 16), (96.5, 12)], 4))
    bridge_gap = ellipse(50, 26, 6, 6)
    frame = frame.difference(bridge_gap)
    p.area("cut", frame.difference(union(lens_l, lens_r)))
    return p


def p_coaster():
    p = Product(90, 90)
    outer = regular(8, 45, 45, 44, -90 + 22.5)
    outer = rounded(outer, 2)
    p.area("cut", outer.difference(outer.buffer(-0.01)))
    p.lines("score", [list(circle(45, 45, 36).exterior.coords)])
    flower = fit(petal_flower(False), 44, 90)[0]
    p.area("engrave", flower)
    return p


def p_shiori():
    p = Product(30, 100)
    body = poly([(1, 1), (29, 1), (29, 99), (15, 88), (1, 99)])
    body = rounded(body, 0.8).difference(circle(15, 9, 2.5))
    p.area("cut", body.difference(body.buffer(-0.01)))
    blossom = affinity.scale(fit(petal_flower(True), 16, 100)[0], 1, 1)
    blossom = affinity.translate(blossom, 15 - 50, 40 - 50)
    p.area("engrave", blossom)
    p.lines("score", [list(rect(4, 22, 22, 58, 2).exterior.coords)])
    return p


def p_butterfly():
    p = Product(100, 80)
    wings = fit(m_butterfly(), 76, 100)[0]
    wings = affinity.translate(wings, 0, -10)
    frame = rect(1, 1, 98, 78, 3)
    p.lines("cut", [list(frame.exterior.coords)])
    p.area("cut", wings.difference(wings.buffer(-0.01)))
    return p


def p_pads():
    p = Product(80, 80)
    main = curve(((40, 40), (52, 40), (62, 54), (60, 62)),
                 ((60, 62), (58, 70), (48, 68), (40, 68)),
                 ((40, 68), (32, 68), (22, 70), (20, 62)),
                 ((20, 62), (18, 54), (28, 40), (40, 40)))
    toes = [ellipse(18, 32, 7, 9, -25), ellipse(32, 22, 7, 9, -8), ellipse(48, 22, 7, 9, 8),
            ellipse(62, 32, 7, 9, 25)]
    p.area("engrave", union(main, *toes))
    p.lines("cut", [list(circle(40, 40, 39).exterior.coords)])
    return p


def p_tag(rounded_tag):
    p = Product(60, 100)
    if rounded_tag:
        body = union(rect(2, 20, 56, 78, 6), circle(30, 20, 20))
    else:
        body = poly([(2, 24), (18, 2), (42, 2), (58, 24), (58, 98), (2, 98)])
        body = rounded(body, 2)
    body = body.difference(circle(30, 16, 4))
    p.area("cut", body.difference(body.buffer(-0.01)))
    p.lines("score", [list(body.buffer(-4).exterior.coords)])
    return p


def p_motelkeyholder():
    p = Product(100, 44)
    body = union(rect(14, 2, 72, 40, 20 - 0.01).intersection(rect(0, 0, 100, 44)),
                 poly([(14, 2), (2, 22), (14, 42)]), poly([(86, 2), (98, 22), (86, 42)]))
    body = rounded(body, 2).difference(circle(10, 22, 3))
    p.area("cut", body.difference(body.buffer(-0.01)))
    p.lines("score", [list(body.buffer(-3).exterior.coords)])
    p.lines("score", text_lines("101", 32, 12, 20))
    return p


def p_cube():
    s = 24
    p = Product(4 * s + 4, 3 * s + 4)
    x0, y0 = 2, 2
    faces = [(1, 0), (0, 1), (1, 1), (2, 1), (3, 1), (1, 2)]
    net = union(*[rect(x0 + c * s, y0 + r * s, s, s) for c, r in faces])
    tabs = []
    for (c, r), side in (((1, 0), "left"), ((1, 0), "right"), ((1, 2), "left"),
                         ((1, 2), "right"), ((3, 1), "top"), ((3, 1), "bottom"), ((0, 1), "top")):
        x, y = x0 + c * s, y0 + r * s
        t = 5
        if side == "left":
            tabs.append(poly([(x, y), (x - t, y + t), (x - t, y + s - t), (x, y + s)]))
        elif side == "right":
            tabs.append(poly([(x + s, y), (x + s + t, y + t), (x + s + t, y + s - t), (x + s, y + s)]))
        elif side == "top":
            tabs.append(poly([(x, y), (x + t, y - t), (x + s - t, y - t), (x + s, y)]))
        else:
            tabs.append(poly([(x, y + s), (x + t, y + s + t), (x + s - t, y + s + t), (x + s, y + s)]))
    outline = union(net, *tabs).buffer(0)
    p.lines("cut", [list(outline.exterior.coords)])
    folds = []
    for c, r in faces:
        box_ = rect(x0 + c * s, y0 + r * s, s, s)
        for edge in zip(list(box_.exterior.coords)[:-1], list(box_.exterior.coords)[1:]):
            mid = ((edge[0][0] + edge[1][0]) / 2, (edge[0][1] + edge[1][1]) / 2)
            if outline.buffer(-0.05).contains(Point(mid)):
                folds.append(list(edge))
    unique = []
    for e in folds:
        if e not in unique and list(reversed(e)) not in unique:
            unique.append(e)
    p.lines("score", unique)
    return p


def p_envelope():
    p = Product(100, 90)
    w, h = 60, 40
    x, y = 20, 25
    body = union(rect(x, y, w, h),
                 poly([(x, y), (x + w / 2, y - 23), (x + w, y)]),
                 poly([(x, y + h), (x + w / 2, y + h + 23), (x + w, y + h)]),
                 poly([(x, y), (x - 18, y + 6), (x - 18, y + h - 6), (x, y + h)]),
                 poly([(x + w, y), (x + w + 18, y + 6), (x + w + 18, y + h - 6), (x + w, y + h)]))
    body = rounded(body, 1.5)
    p.lines("cut", [list(body.exterior.coords)])
    p.lines("score", [list(rect(x, y, w, h).exterior.coords)])
    return p


def p_cardcase():
    p = Product(100, 80)
    x, w = 10, 80
    panels = [(2, 4), (6, 34), (40, 4), (44, 34)]
    outline = union(*[rect(x, y, w, hh) for y, hh in panels])
    flaps = union(poly([(x, 6), (x - 8, 9), (x - 8, 37), (x, 40)]),
                  poly([(x + w, 6), (x + w + 8, 9), (x + w + 8, 37), (x + w, 40)]))
    outline = union(outline, flaps, rect(x, 78, w, 0.001).buffer(0))
    thumb = circle(50, 78, 7)
    outline = outline.difference(thumb)
    p.lines("cut", [list(outline.exterior.coords)])
    p.lines("score", [[(x, 6), (x + w, 6)], [(x, 40), (x + w, 40)], [(x, 44), (x + w, 44)],
                      [(x, 6), (x, 40)], [(x + w, 6), (x + w, 40)]])
    return p


def p_popupcard():
    p = Product(100, 70)
    p.lines("cut", [list(rect(1, 1, 98, 68, 2).exterior.coords)])
    # Two cuts across the fold make a step that stands up when the card opens.
    p.lines("cut", [[(38, 22), (62, 22)], [(38, 48), (62, 48)]])
    p.lines("score", [[(50, 1), (50, 22)], [(50, 48), (50, 69)], [(38, 22), (38, 48)],
                      [(62, 22), (62, 48)], [(50, 22), (50, 48)]])
    heart = fit(m_heartA(), 14, 100)[0]
    p.area("engrave", affinity.translate(heart, 56 - 50, 35 - 50))
    return p


def p_christmastree():
    # Two trees that slot into each other: one slit from the foot up, one from the top down.
    p = Product(100, 100)
    tree = poly([(21, 96), (21, 88), (2, 88), (15, 66), (7, 66), (19, 44), (12, 44), (25, 20),
                 (38, 44), (31, 44), (43, 66), (35, 66), (48, 88), (29, 88), (29, 96)])
    tree = rounded(tree, 0.6)
    first = tree.difference(rect(24.2, 58, 1.6, 40))
    second = affinity.translate(tree, 50, 0).difference(rect(74.2, 4, 1.6, 54))
    p.lines("cut", [list(first.exterior.coords)])
    p.lines("cut", [list(second.exterior.coords)])
    p.area("engrave", union(circle(18, 60, 2), circle(31, 76, 2), circle(66, 80, 2),
                            circle(80, 56, 2)))
    return p


PRODUCTS = [
    ("Ruler", "定規", "ruler.svg", p_ruler),
    ("Puzzle", "パズル", "puzzle20.svg", p_puzzle20),
    ("Glasses", "メガネ", "glasses.svg", p_glasses),
    ("Coaster", "コースター", "coaster.svg", p_coaster),
    ("Bookmark", "しおり", "shiori.svg", p_shiori),
    ("Papercutting", "切り絵", "butterfly.svg", p_butterfly),
    ("Pads", "肉球", "pads.svg", p_pads),
    ("Tag A", "タグ A", "tagA.svg", lambda: p_tag(True)),
    ("Tag B", "タグ B", "tagB.svg", lambda: p_tag(False)),
    ("Motel Key Holder", "モーテルキーホルダー", "motelkeyholder.svg", p_motelkeyholder),
    ("Cube", "立方体", "cube.svg", p_cube),
    ("Envelope", "封筒", "envelope.svg", p_envelope),
    ("Card Case", "名刺入れ", "cardcase.svg", p_cardcase),
    ("Popup Card", "ポップアップカード", "popupcard.svg", p_popupcard),
    ("Christmas Tree", "クリスマスツリー", "christmastree.svg", p_christmastree),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    only = set(sys.argv[1:])
    for _, _, key, make in SHAPES:
        if not only or key in only:
            write_motif(key, make())
    for _, _, filename, make in PRODUCTS:
        if not only or filename in only:
            write(filename, make().text())
    index = {
        "Shapes": [{"title": t, "title_ja": j, "filename": f"shapes_{k}.svg"}
                   for t, j, k, _ in SHAPES],
        "Engraves": [{"title": t, "title_ja": j, "filename": f"engraves_{k}.svg"}
                     for t, j, k, _ in SHAPES],
        "Products": [{"title": t, "title_ja": j, "filename": f} for t, j, f, _ in PRODUCTS],
    }
    with open(os.path.join(OUT, "assets.json"), "w", encoding="utf-8", newline="\n") as f:
        json.dump(index, f, ensure_ascii=False, indent=4)
        f.write("\n")


if __name__ == "__main__":
    main()
