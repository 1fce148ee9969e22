"""The chart symbols: one glyph per symbol number the presentation procedures
name. Symbol n is character 33 + n mod 73 of the face "DX90-" n / 73 + 1.

Each entry is (what the symbol shows, its shapes). Shapes are drawn around
the feature's point at (0, 0): objects that stand or float stand on it,
marks are centred on it. Where two numbers are drawn over each other in
different colours (a buoy's colour part and its black part), each number is
one of the parts.
"""

import math

from pictograms import (BEACON_BODY, W, anchor, arrow, buoy_filled, buoy_outline, cone, dotted_ellipse, dotted_ring,
                        egg, fish, flare, house, letters, position_circle, post, question, standing, topmark,
                        tree_crown, wave, waterline)
from shapes import (arc, butt, disc, frame, join, line, moved, outline, poly, rect, ring, scaled, sector, subtract,
                    turned)
from strokes import text

SYMBOLS = {}


def symbol(number, description, shapes):
    assert number not in SYMBOLS, number
    SYMBOLS[number] = (description, shapes)


# Buoys by shape.
symbol(206, "conical buoy", standing(buoy_outline("conical")))
symbol(207, "can buoy", standing(buoy_outline("can")))
symbol(208, "spherical buoy", standing(buoy_outline("spherical")))
symbol(210, "spar buoy", standing(buoy_outline("spar")))
symbol(212, "pillar buoy", standing(buoy_outline("pillar")))
symbol(235, "super-buoy", standing(join(buoy_outline("super"), butt(W, (0, 220), (0, 400)))))
symbol(321, "barrel buoy", standing(buoy_outline("barrel")))
symbol(318, "buoy of unknown shape", standing(ring(0, 210, 150, W, 100)))
symbol(97, "installation buoy", standing(join(buoy_filled("barrel"), butt(W, (0, 240), (0, 380)))))
symbol(114, "special buoy with an X topmark", standing(join(buoy_filled("pillar"), topmark("x", False))))
symbol(328, "large special buoy", standing(join(buoy_filled("super"), butt(W, (0, 220), (0, 400)))))
symbol(119, "mooring buoy", standing(join(poly((-140, 40), (-100, 160), (100, 160), (140, 40)),
                                          ring(0, 230, 70, 45))))
symbol(121, "mooring buoy of barrel shape", standing(join(buoy_filled("barrel"), ring(0, 320, 70, 45))))
symbol(326, "mooring buoy, outline", standing(join(outline(W, (-140, 40), (-100, 160), (100, 160), (140, 40)),
                                                   ring(0, 230, 70, 45))))
symbol(113, "light float", standing(join(outline(W, (-200, 40), (200, 40), (150, 160), (-150, 160)),
                                         butt(W, (0, 160), (0, 360)), disc(0, 400, 55))))
symbol(367, "light float, filled", standing(join(poly((-200, 40), (200, 40), (150, 160), (-150, 160)),
                                                 butt(W, (0, 160), (0, 360)), disc(0, 400, 55))))
symbol(112, "light vessel", standing(join(outline(W, (-260, 40), (260, 40), (300, 170), (-300, 170)),
                                          butt(W, (-60, 170), (-60, 420)), disc(-60, 450, 50),
                                          butt(W, (120, 170), (120, 330)))))
symbol(365, "light vessel, filled", standing(join(poly((-260, 40), (260, 40), (300, 170), (-300, 170)),
                                                  butt(W, (-60, 170), (-60, 420)), disc(-60, 450, 50))))

# Simplified buoys: the coloured part and the black part drawn over it.
symbol(244, "simplified buoy, or the blue disc under a danger", disc(0, 0, 150))
symbol(72, "outline of the simplified buoy", ring(0, 0, 150, 50))
symbol(311, "north cardinal buoy, lower (yellow) half", subtract(egg(), join(rect(-200, 200, 200, 500))))
symbol(310, "north cardinal buoy, upper (black) half and topmark",
       join(subtract(egg(), rect(-200, -100, 200, 200)), outline(40, *egg()[0]), cone(True, 0, 400, 90, True),
            cone(True, 0, 500, 90, True)))
symbol(313, "east cardinal buoy, middle (yellow) band", subtract(egg(), join(rect(-200, 260, 200, 500),
                                                                             rect(-200, -100, 200, 140))))
symbol(312, "east cardinal buoy, black ends and topmark",
       join(subtract(egg(), rect(-200, 140, 200, 260)), outline(40, *egg()[0]), cone(True, 0, 480, 90, True),
            cone(False, 0, 390, 90, True)))
symbol(315, "south cardinal buoy, upper (yellow) half", subtract(egg(), rect(-200, -100, 200, 200)))
symbol(314, "south cardinal buoy, lower (black) half and topmark",
       join(subtract(egg(), rect(-200, 200, 200, 500)), outline(40, *egg()[0]), cone(False, 0, 390, 90, True),
            cone(False, 0, 490, 90, True)))
symbol(317, "west cardinal buoy, yellow ends", subtract(egg(), rect(-200, 140, 200, 260)))
symbol(316, "west cardinal buoy, black band and topmark",
       join(subtract(egg(), join(rect(-200, 260, 200, 500), rect(-200, -100, 200, 140))), outline(40, *egg()[0]),
            cone(False, 0, 390, 90, True), cone(True, 0, 480, 90, True)))
symbol(320, "isolated danger buoy, red band", subtract(buoy_filled("pillar"), join(rect(-200, 0, 200, 160),
                                                                                  rect(-200, 280, 200, 500))))
symbol(319, "isolated danger buoy, black parts and two balls",
       join(subtract(buoy_filled("pillar"), rect(-200, 160, 200, 280)), buoy_outline("pillar"), disc(0, 460, 45),
            disc(0, 570, 45)))
symbol(323, "lateral buoy, conical, coloured body", buoy_filled("conical"))
symbol(322, "lateral buoy, conical, outline", join(buoy_outline("conical"), waterline()))
symbol(325, "lateral buoy, can, coloured body", buoy_filled("can"))
symbol(324, "lateral buoy, can, outline", join(buoy_outline("can"), waterline()))

# Beacons.
symbol(5, "beacon tower", standing(poly((-110, 40), (-60, 440), (60, 440), (110, 40))))
symbol(6, "lattice beacon", standing(join(outline(45, (-110, 40), (-60, 440), (60, 440), (110, 40)),
                                          line(40, (-100, 60), (55, 420)), line(40, (100, 60), (-55, 420)))))
symbol(127, "beacon on a pile", standing(join(butt(90, (0, 0), (0, 380)), disc(0, 400, 60))))
symbol(309, "stake or pole", standing(butt(45, (0, 0), (0, 440))))
symbol(362, "beacon of unknown shape", standing(join(post(120), frame(-90, 120, 90, 420, W))))
symbol(123, "withy, port hand", standing(join(post(440), line(40, (0, 300), (-110, 440)),
                                              line(40, (0, 300), (110, 440)), line(40, (0, 200), (-90, 310)),
                                              line(40, (0, 200), (90, 310)))))
symbol(124, "withy, starboard hand", standing(join(post(440), line(40, (0, 440), (-110, 300)),
                                                   line(40, (0, 440), (110, 300)), line(40, (0, 340), (-90, 230)),
                                                   line(40, (0, 340), (90, 230)))))
symbol(125, "cairn", join(disc(-80, 70, 70), disc(80, 70, 70), disc(0, 190, 70), waterline(170)))
symbol(128, "notice board", standing(join(post(260), frame(-150, 260, 150, 440, W))))
# Cardinal beacons: the yellow part, then the black part with the topmark.
CARDINAL_BEACON = [(-80, 100), (-80, 400), (80, 400), (80, 100)]
symbol(33, "north cardinal beacon, yellow part", rect(-80, 100, 80, 250))
symbol(34, "north cardinal beacon, black part and topmark",
       join(post(100), rect(-80, 250, 80, 400), outline(40, *CARDINAL_BEACON), cone(True, 0, 430, 90, True),
            cone(True, 0, 530, 90, True)))
symbol(39, "east cardinal beacon, yellow part", rect(-80, 200, 80, 300))
symbol(40, "east cardinal beacon, black parts and topmark",
       join(post(100), rect(-80, 100, 80, 200), rect(-80, 300, 80, 400), outline(40, *CARDINAL_BEACON),
            cone(False, 0, 430, 90, True), cone(True, 0, 520, 90, True)))
symbol(37, "south cardinal beacon, yellow part", rect(-80, 250, 80, 400))
symbol(38, "south cardinal beacon, black part and topmark",
       join(post(100), rect(-80, 100, 80, 250), outline(40, *CARDINAL_BEACON), cone(False, 0, 430, 90, True),
            cone(False, 0, 530, 90, True)))
symbol(35, "west cardinal beacon, yellow parts", join(rect(-80, 100, 80, 200), rect(-80, 300, 80, 400)))
symbol(36, "west cardinal beacon, black band and topmark",
       join(post(100), rect(-80, 200, 80, 300), outline(40, *CARDINAL_BEACON), cone(True, 0, 430, 90, True),
            cone(False, 0, 520, 90, True)))
# Simplified beacons: coloured body and outline.
symbol(304, "simplified beacon, coloured body", poly(*BEACON_BODY))
symbol(303, "simplified beacon, outline and post", join(post(120), outline(40, *BEACON_BODY), waterline()))
symbol(306, "isolated danger beacon, red band", rect(-70, 220, 70, 340))
symbol(305, "isolated danger beacon, black parts and two balls",
       join(post(120), rect(-70, 120, 70, 220), rect(-70, 340, 70, 440), frame(-70, 120, 70, 440, 40),
            disc(0, 500, 45), disc(0, 610, 45)))
symbol(308, "simplified perch beacon, coloured body", poly((-60, 120), (0, 460), (60, 120)))
symbol(307, "simplified perch beacon, outline and post", join(post(120), outline(40, (-60, 120), (0, 460), (60, 120)),
                                                              waterline()))

# Topmarks: floating (on buoys, outline) and fixed (on beacons, filled).
TOPMARKS = [
    (226, 254, "cone point up"), (225, 256, "cone point down"), (223, 264, "two spheres"),
    (221, 265, "cylinder or square"), (239, 267, "x-shape"), (220, 419, "upright cross"),
    (241, 268, "cube point up"), (219, 260, "two cones point to point"), (215, 259, "two cones base to base"),
    (216, 257, "two cones points up"), (217, 258, "two cones points down"), (412, 413, "t-shape"),
    (224, 262, "sphere"),
]
TOPMARK_KINDS = {"cone point up": "cone up", "cone point down": "cone down", "two spheres": "two spheres",
                 "cylinder or square": "cylinder", "x-shape": "x", "upright cross": "cross", "cube point up": "cube",
                 "two cones point to point": "two cones point to point",
                 "two cones base to base": "two cones base to base", "two cones points up": "two cones up",
                 "two cones points down": "two cones down", "t-shape": "t shape", "sphere": "sphere"}
for floating, fixed, name in TOPMARKS:
    symbol(floating, "topmark on a buoy: " + name, topmark(TOPMARK_KINDS[name], False))
    symbol(fixed, "topmark on a beacon: " + name, topmark(TOPMARK_KINDS[name], True))
symbol(240, "topmark: board or rhombus", join(topmark("board", False), outline(40, (0, 440), (-80, 520), (0, 600),
                                                                              (80, 520))))
symbol(266, "topmark on a beacon: board", topmark("board", True))
symbol(270, "topmark on a beacon: besom point up", topmark("besom up", True))
symbol(269, "topmark on a beacon: besom point down", topmark("besom down", True))
symbol(410, "topmark on a buoy of another shape", topmark("other", False))
symbol(408, "topmark on a beacon of another shape", join(topmark("other", True), butt(45, (-90, 470), (90, 470))))

# Daymarks.
symbol(342, "square daymark", frame(-120, 120, 120, 360, W))
symbol(343, "square daymark on a post", join(post(120), rect(-120, 120, 120, 360)))
symbol(344, "triangular daymark, point up", outline(W, (-140, 120), (0, 360), (140, 120)))
symbol(345, "triangular daymark point up on a post", join(post(120), poly((-140, 120), (0, 360), (140, 120))))
symbol(346, "triangular daymark, point down", outline(W, (-140, 360), (0, 120), (140, 360)))
symbol(347, "triangular daymark point down on a post", join(post(120), poly((-140, 360), (0, 120), (140, 360))))

# Lights and signals.
symbol(31, "light flare", flare(60))
symbol(111, "light flare, outline", join(flare(60, filled=False), disc(0, 0, 40)))
symbol(32, "directional light flare", flare(90, length=460, width=90))
symbol(117, "light, double flare", join(flare(0, 300, 110), flare(180, 300, 110)))
symbol(364, "light with four rays", join(*[turned(butt(50, (60, 0), (260, 0)), a) for a in (45, 135, 225, 315)],
                                         disc(0, 0, 50)))
symbol(296, "light without a description: question mark", join(question(120, 60, 220, 50), disc(0, 0, 35)))
symbol(130, "fog signal", join(*[arc(0, 0, r, 100, 170, 45) for r in (120, 210, 300)]))
symbol(388, "radar reflector", join(ring(0, 0, 230, 40), *[turned(butt(40, (230, 0), (300, 0)), a)
                                                          for a in (45, 135, 225, 315)]))
symbol(396, "radar transponder beacon", join(ring(0, 0, 200, 50), *[turned(butt(40, (200, 0), (300, 0)), a)
                                                                   for a in (0, 90, 180, 270)]))
symbol(248, "radio station", join(ring(0, 0, 170, 45), disc(0, 0, 45), arc(0, 0, 260, 30, 150, 40)))
symbol(394, "retro-reflector", outline(50, (0, -150), (-120, 0), (0, 150), (120, 0)))

# Stations.
symbol(247, "coastguard or signal station building", house(0, 0, 300, 160))
symbol(332, "coastguard station: cross on the roof", join(line(40, (0, 330), (0, 470)), line(40, (-60, 420), (60, 420))))
symbol(331, "coastguard station: the letters", letters("CG", -230, 160, 45))
symbol(339, "signal station: mast with yard", join(butt(40, (160, 0), (160, 420)), butt(40, (90, 360), (230, 360))))
symbol(401, "signal station: the letters", letters("SS", -230, 160, 45))
symbol(135, "rescue station", join(ring(0, 0, 190, 45), line(80, (0, -120), (0, 120)), line(80, (-120, 0), (120, 0))))
symbol(134, "pilot boarding place", join(outline(50, (0, -220), (-200, 0), (0, 220), (200, 0)),
                                         letters("P", -80, 160, 45)))
symbol(137, "small craft facility", join(poly((-180, 0), (180, 0), (120, -80), (-120, -80)),
                                         poly((-10, 40), (-10, 380), (-180, 40)), poly((20, 60), (20, 330), (150, 60))))
symbol(169, "harbour", join(ring(0, 0, 260, 45), anchor(0, 0, 0.9, 50)))
symbol(430, "roll-on roll-off terminal", join(line(W, (-220, 0), (0, 0), (220, 150)), ring(-120, -90, 60, 40),
                                               ring(60, -90, 60, 40)))

# Anchoring and restrictions.
symbol(142, "anchorage", anchor())
symbol(145, "anchorage area, outline anchor", anchor(0, 0, 0.8, 40))
symbol(143, "anchor berth", join(ring(0, 0, 280, 45), anchor(0, 0, 0.75, 45)))
symbol(292, "anchoring restricted", join(anchor(0, 0, 0.8, 45), line(50, (-230, -230), (230, 230))))
symbol(151, "fishing restricted", join(fish(0, 0, 0.9), line(50, (-230, -230), (230, 230))))
symbol(350, "entry restricted", join(line(80, (-160, 160), (160, 160)), line(80, (0, 160), (0, -160))))
symbol(434, "restriction with a caution: exclamation mark, upper right", text("!", 230, 150, 200, 50))
symbol(435, "restriction with information: letter I, upper right", text("I", 230, 150, 200, 50))
symbol(436, "restriction with a caution: exclamation mark in a triangle, upper left",
       join(text("!", -230, 170, 160, 40), outline(35, (-340, 140), (-230, 360), (-120, 140))))
symbol(437, "restriction with information: letter I in a circle, upper left",
       join(text("I", -230, 180, 140, 40), ring(-230, 250, 110, 35)))
symbol(294, "restriction with a caution: exclamation mark, lower right", text("!", 230, -350, 200, 50))
symbol(295, "restriction with information: letter I, lower right", text("I", 230, -350, 200, 50))
symbol(200, "area with an additional caution: plus mark", join(line(45, (-90, 250), (90, 250)),
                                                                line(45, (0, 160), (0, 340))))
symbol(201, "area with an additional restriction: letter R", text("R", 0, 160, 180, 45))

# Information and caution.
symbol(9, "information about the area: small square", frame(-90, -90, 90, 90, 50))
symbol(335, "caution: exclamation mark in a triangle", join(outline(45, (-200, -140), (0, 220), (200, -140)),
                                                           text("!", 0, -100, 220, 50)))
symbol(338, "caution area: exclamation mark in a circle", join(ring(0, 0, 210, 45), text("!", 0, -120, 240, 55)))
symbol(384, "precautionary area: triangle", outline(W, (-230, -170), (0, 250), (230, -170)))
symbol(385, "precautionary area: exclamation mark", text("!", 0, -150, 300, 70))
symbol(361, "information area: letter I in a circle", join(ring(0, 0, 200, 45), text("I", 0, -110, 220, 55)))
symbol(363, "information: letter I in a square", join(frame(-190, -190, 190, 190, 45), text("I", 0, -110, 220, 55)))
symbol(425, "inshore traffic zone: letters", letters("ITZ", -90, 180, 45))
symbol(428, "deep water route: letters", letters("DW", -90, 180, 45))
symbol(403, "swept area: letters in a frame", join(frame(-230, -150, 230, 150, 40), letters("SW", -80, 160, 40)))
symbol(190, "cable area: a cable", wave(-260, 260, 0, 80, 2, 55))
symbol(141, "ferry", join(outline(45, (-220, 0), (220, 0), (160, -110), (-160, -110)), arrow(-200, 110, 200, 110)))
symbol(187, "airport: an aeroplane", join(poly((-30, -250), (-30, 250), (30, 250), (30, -250)),
                                          poly((-260, 20), (0, 120), (260, 20), (260, -30), (0, 40), (-260, -30)),
                                          poly((-110, -240), (0, -190), (110, -240), (110, -270), (-110, -270))))
symbol(230, "built-up area", join(rect(-200, -150, -60, -10), rect(20, -150, 180, 30), rect(-120, 60, 40, 200)))

# Buildings and landmarks.
symbol(330, "single building", rect(-120, -120, 120, 120))
symbol(229, "single building or dolphin: outline square", frame(-160, -160, 160, 160, 45))
symbol(193, "church: a cross", join(line(70, (0, -150), (0, 250)), line(70, (-120, 110), (120, 110)),
                                    position_circle()))
symbol(195, "temple: a roof", join(poly((-230, 150), (0, 280), (230, 150)), butt(50, (-150, 0), (-150, 150)),
                                   butt(50, (150, 0), (150, 150)), position_circle()))
symbol(196, "mosque: an onion dome", join(poly((-150, 0), (-150, 150), (0, 330), (150, 150), (150, 0)),
                                          butt(40, (0, 330), (0, 430)), position_circle()))
symbol(197, "minaret", join(poly((-50, 0), (-50, 330), (0, 430), (50, 330), (50, 0)), ring(0, 490, 40, 30),
                            position_circle()))
symbol(199, "tower", join(poly((-90, 0), (-60, 420), (60, 420), (90, 0)), frame(-100, 420, 100, 470, 30),
                          position_circle()))
symbol(64, "water tower", join(butt(W, (0, 0), (0, 250)), disc(0, 330, 110), position_circle()))
symbol(69, "radio or television tower", join(outline(40, (-110, 0), (0, 480), (110, 0)), line(30, (-80, 120), (80, 120)),
                                             line(30, (-50, 260), (50, 260)), position_circle()))
symbol(373, "mast", join(butt(50, (0, 0), (0, 480)), line(30, (0, 400), (-140, 0)), line(30, (0, 400), (140, 0)),
                         position_circle()))
symbol(387, "radio mast with waves", join(butt(50, (0, 0), (0, 400)), arc(0, 400, 90, -60, 60, 35),
                                          arc(0, 400, 90, 120, 240, 35), position_circle()))
symbol(16, "dish aerial", join(arc(0, 250, 170, 200, 340, 55), butt(50, (0, 90), (0, 250)), butt(40, (0, 0), (0, 90)),
                               position_circle()))
symbol(65, "chimney", join(poly((-70, 0), (-45, 330), (45, 330), (70, 0)),
                           wave(60, 260, 400, 30, 1, 35), position_circle()))
symbol(66, "flare stack", join(poly((-50, 0), (-40, 300), (40, 300), (50, 0)),
                               poly((0, 320), (-60, 400), (0, 520), (60, 400)), position_circle()))
symbol(67, "windmill", join(poly((-90, 0), (-50, 250), (50, 250), (90, 0)), line(45, (-170, 110), (170, 390)),
                            line(45, (-170, 390), (170, 110)), position_circle()))
symbol(68, "wind motor", join(butt(50, (0, 0), (0, 300)), *[turned(butt(45, (0, 300), (0, 480)), a, 0, 300)
                                                             for a in (0, 120, 240)], position_circle()))
symbol(13, "monument", join(poly((-70, 0), (-40, 330), (0, 400), (40, 330), (70, 0)), waterline(120)))
symbol(14, "flagstaff", join(butt(45, (0, 0), (0, 450)), poly((0, 450), (0, 320), (180, 385)), position_circle()))
symbol(327, "dome", join(sector(0, 0, 200, 0, 180), butt(40, (0, 200), (0, 300))))
symbol(358, "fortified structure", join(outline(45, (-200, 0), (-200, 200), (-130, 200), (-130, 140), (-60, 140),
                                                 (-60, 200), (60, 200), (60, 140), (130, 140), (130, 200),
                                                 (200, 200), (200, 0)), position_circle()))
symbol(360, "hilltop", join(outline(50, (-230, -80), (0, 200), (230, -80)), disc(0, 20, 40)))
symbol(395, "refinery", join(frame(-200, 0, 60, 160, 45), butt(50, (130, 0), (130, 330)), wave(120, 260, 380, 25, 1, 30),
                             position_circle()))
symbol(411, "tank", join(ring(0, 0, 170, 50), butt(40, (-170, 0), (170, 0))))
symbol(400, "silo: its walls", outline(45, (-110, 0), (-110, 300), (110, 300), (110, 0)))
symbol(399, "silo: its roof", sector(0, 300, 110, 0, 180))
symbol(398, "silo: its bands", join(butt(30, (-110, 100), (110, 100)), butt(30, (-110, 200), (110, 200))))
symbol(424, "wind farm", join(*[moved(join(butt(35, (0, 0), (0, 200)), *[turned(butt(30, (0, 200), (0, 300)), a, 0, 200)
                                                                            for a in (0, 120, 240)]), dx, dy)
                                 for dx, dy in ((-170, -150), (0, 0), (170, -150))]))
symbol(386, "quarry", join(line(50, (-180, -180), (180, 180)), line(50, (-180, 180), (180, -180)),
                           butt(90, (110, 240), (250, 100)), butt(90, (-110, 240), (-250, 100))))
symbol(71, "tank farm", join(ring(-150, 0, 90, 40), ring(150, 0, 90, 40), ring(0, 160, 90, 40)))
symbol(179, "timber yard", join(*[ring(x, y, 60, 35) for x, y in ((-130, 0), (0, 0), (130, 0), (-65, 110), (65, 110))]))
symbol(181, "crane", join(butt(50, (-100, 0), (-100, 400)), butt(45, (-160, 400), (220, 400)),
                          butt(30, (200, 400), (200, 220)), poly((170, 220), (230, 220), (200, 170))))
symbol(22, "production installation: a factory", outline(45, (-220, 0), (-220, 200), (-110, 280), (-110, 200),
                                                          (0, 280), (0, 200), (110, 280), (110, 200), (220, 200),
                                                          (220, 0)))
symbol(100, "installation of another kind", join(rect(-200, 0, 200, 180), butt(50, (130, 180), (130, 350))))
symbol(95, "offshore platform", join(frame(-160, -160, 160, 160, W), disc(0, 0, 50)))
symbol(96, "distance mark", join(ring(0, 0, 90, 45), disc(0, 0, 30)))
symbol(429, "distance mark without a post", join(butt(45, (0, -120), (0, 120)), butt(45, (-80, 0), (80, 0))))
symbol(132, "ruin mark", letters("RU", 280, 130, 35))
symbol(381, "conspicuous point or landmark", join(ring(0, 0, 110, 55), disc(0, 0, 35)))
symbol(184, "control point: triangle with a dot", join(outline(45, (-150, -90), (0, 170), (150, -90)), disc(0, 0, 35)))
symbol(171, "survey point: filled triangle", poly((-120, -70), (0, 140), (120, -70)))
symbol(382, "position: cross-hair", join(ring(0, 0, 150, 40), *[turned(butt(40, (100, 0), (260, 0)), a)
                                                                for a in (0, 90, 180, 270)]))
symbol(393, "reference point", join(frame(-110, -110, 110, 110, 40), disc(0, 0, 40)))
symbol(15, "mast with a cross arm", join(butt(50, (0, 0), (0, 450)), butt(45, (-150, 330), (150, 330)),
                                        position_circle()))
symbol(18, "well", join(ring(0, 0, 150, 50), line(45, (-90, 0), (90, 0))))
symbol(198, "point feature: house with a flag", join(house(0, 0, 220, 140), butt(30, (0, 250), (0, 420)),
                                                     poly((0, 420), (0, 340), (120, 380))))
symbol(50, "marabout or small mast: a small dome", join(sector(0, 0, 130, 0, 180), butt(35, (0, 130), (0, 230))))
symbol(70, "pingo: a mound", join(arc(0, -80, 230, 20, 160, W), disc(0, 0, 35)))
symbol(214, "conspicuous marker: filled circle", join(disc(0, 0, 110), ring(0, 0, 190, 35)))

# Trees and vegetation.
symbol(12, "tree", tree_crown("round"))
symbol(62, "coniferous tree", tree_crown("conifer"))
symbol(54, "mangrove", join(tree_crown("bush", 0, 60, 0.9), line(30, (-120, 60), (-160, 0)), line(30, (120, 60), (160, 0))))
symbol(55, "deciduous tree", join(tree_crown("round", 0, 0, 0.9), disc(0, 240, 60)))
symbol(56, "evergreen tree", join(butt(45, (0, 0), (0, 140)), poly((-140, 120), (0, 300), (140, 120)),
                                  poly((-110, 240), (0, 420), (110, 240))))
symbol(57, "palm tree", tree_crown("palm"))
symbol(58, "nipa palm", join(*[line(40, (0, 0), (dx, dy)) for dx, dy in ((-200, 200), (-90, 280), (0, 300),
                                                                             (90, 280), (200, 200))]))
symbol(59, "casuarina", join(butt(40, (0, 0), (0, 420)), *[line(30, (0, y), (s * 130, y - 90)) for y in (180, 280, 380)
                                                            for s in (-1, 1)]))
symbol(60, "filao", join(butt(40, (0, 0), (0, 380)), *[line(30, (0, y), (s * 140, y + 60)) for y in (160, 260)
                                                        for s in (-1, 1)]))
symbol(61, "eucalypt", join(butt(45, (0, 0), (0, 220)), disc(-80, 270, 80), disc(80, 270, 80), disc(0, 350, 80)))
symbol(85, "kelp", join(*[line(40, (dx, -200), (dx + 40, -60), (dx - 30, 60), (dx + 20, 200)) for dx in (-120, 0, 120)]))

# Natural features of the sea.
symbol(86, "sand waves", join(*[wave(-240, 240, y, 45, 2, 40) for y in (-100, 0, 100)]))
symbol(87, "spring", join(ring(0, 0, 100, 45), *[turned(butt(35, (140, 0), (240, 0)), a) for a in range(0, 360, 60)]))
symbol(81, "water turbulence", join(*[arc(x, y, 70, 0, 300, 35) for x, y in ((-120, 0), (120, 0), (0, 130))]))
symbol(176, "land area: a dot", disc(0, 0, 70))
symbol(368, "land area: a ring", ring(0, 0, 130, 40))
symbol(88, "underwater rock", join(line(W, (-170, 0), (170, 0)), line(W, (0, -170), (0, 170)),
                                   *[disc(x, y, 30) for x, y in ((-100, -100), (100, -100), (-100, 100), (100, 100))]))
symbol(155, "rock awash", join(line(W, (-170, 0), (170, 0)), line(W, (0, -170), (0, 170)),
                               line(W, (-120, -120), (120, 120)), line(W, (-120, 120), (120, -120))))
symbol(11, "isolated danger", join(ring(0, 0, 190, 50), line(50, (-120, -120), (120, 120)),
                                   line(50, (-120, 120), (120, -120))))
symbol(157, "wreck", join(line(W, (-230, 0), (230, 0)), line(45, (0, -110), (0, 110)), line(45, (-110, -80), (-110, 80)),
                          line(45, (110, -80), (110, 80))))
symbol(161, "wreck showing its hull", join(poly((-240, 0), (240, 0), (170, 110), (-170, 110)), butt(40, (40, 110), (100, 230))))
symbol(160, "wreck inside a danger line", join(dotted_ellipse(250, 150, 18, 22), line(45, (-150, 0), (150, 0)),
                                              line(35, (0, -70), (0, 70)), line(35, (-75, -50), (-75, 50)),
                                              line(35, (75, -50), (75, 50))))
symbol(245, "blue ellipse under a wreck danger", disc(0, 0, 160, 260))
symbol(243, "blue disc under a known-depth danger", disc(0, 0, 200))
symbol(375, "blue disc under an obstruction", disc(0, 0, 230))
symbol(163, "foul ground", join(line(40, (-120, -200), (-120, 200)), line(40, (120, -200), (120, 200)),
                                line(40, (-200, -90), (200, -90)), line(40, (-200, 90), (200, 90))))
symbol(164, "obstruction: dotted circle", dotted_ring(160, 12, 25))
symbol(165, "obstruction of known depth: dotted circle with a dot", join(dotted_ring(160, 12, 25), disc(0, 0, 40)))
symbol(166, "swept obstruction: dotted circle with a bar", join(dotted_ring(160, 12, 25), butt(40, (-100, 0), (100, 0))))
symbol(172, "obstruction: dashed circle", join(*[arc(0, 0, 200, a, a + 18, 40) for a in range(0, 360, 30)]))
symbol(249, "danger: large dotted circle", dotted_ring(230, 16, 28))
symbol(349, "danger highlight: heavy ring", ring(0, 0, 280, 90))
symbol(426, "low accuracy: question mark, lower right", question(160, -220, 180, 40))
symbol(427, "position of low quality: letters", letters("PA", 150, 130, 40))
symbol(433, "missing attribute: question mark, upper left", question(-200, 120, 180, 40))
symbol(432, "missing attribute: question mark over a bar, upper right",
       join(question(200, 160, 180, 40), butt(35, (120, 110), (280, 110))))
symbol(138, "object of unknown geometry: question mark in a square", join(frame(-190, -190, 190, 190, 40),
                                                                         question(0, -130, 250, 50)))
symbol(20, "unknown or undefined: question mark", question(0, -150, 300, 60))
symbol(102, "recommended track of unknown direction: a bar", butt(W, (-230, 0), (230, 0)))

# Fishing and farming.
symbol(90, "fishing stakes", join(*[butt(40, (x, -150), (x, 150)) for x in (-180, -90, 0, 90, 180)]))
symbol(238, "fish trap", join(frame(-230, -150, 230, 150, 40), fish(0, 0, 0.7)))
symbol(92, "fish haven", join(ring(0, 0, 250, 40), fish(-20, 0, 0.8)))
symbol(107, "fishing ground", join(fish(0, 60, 0.8, False), wave(-220, 220, -140, 30, 2, 35)))
symbol(93, "marine farm", join(fish(0, 0, 0.7, False), *[butt(25, (x, -200), (x, 200)) for x in (-240, 240)],
                               *[butt(25, (-240, y), (240, y)) for y in (-200, 200)]))

# Currents, tides and streams.
symbol(77, "flood stream", join(arrow(0, -250, 0, 250), *[line(35, (0, y), (-90, y - 70)) for y in (-200, -120, -40)]))
symbol(78, "ebb stream", arrow(0, -250, 0, 250))
symbol(79, "current", join(line(50, (0, -250), (-40, -150), (40, -50), (-40, 50), (0, 120)),
                           poly((-80, 120), (0, 270), (80, 120))))
symbol(83, "tidal stream: a diamond", join(outline(45, (0, -200), (-150, 0), (0, 200), (150, 0)), disc(0, 0, 40)))
symbol(409, "tide height: letter T on a waterline", join(letters("T", -40, 200, 50), butt(40, (-150, -90), (150, -90))))
symbol(404, "tidal stream arrow, flood", join(arrow(-250, 0, 250, 0), line(35, (-150, 0), (-210, 70))))
symbol(405, "tidal stream arrow, ebb", arrow(-250, 0, 250, 0, open_head=True))
symbol(406, "tidal stream arrow, slack", join(butt(50, (-250, 0), (250, 0)), butt(50, (-250, -80), (-250, 80)),
                                             butt(50, (250, -80), (250, 80))))
symbol(416, "waypoint: circle with a cross", join(ring(0, 0, 160, 40), butt(35, (-160, 0), (160, 0)),
                                                 butt(35, (0, -160), (0, 160))))
symbol(417, "waypoint: square with a cross", join(frame(-150, -150, 150, 150, 40), butt(35, (-150, 0), (150, 0)),
                                                 butt(35, (0, -150), (0, 150))))
symbol(418, "waypoint: diamond", join(outline(40, (0, -190), (-190, 0), (0, 190), (190, 0)), disc(0, 0, 35)))

# Routes and traffic.
symbol(105, "traffic direction: short filled arrow", join(butt(70, (0, -200), (0, 60)), poly((-110, 60), (0, 240), (110, 60))))
symbol(139, "radio calling-in point, one way", join(ring(0, 0, 220, 40), arrow(0, -160, 0, 160)))
symbol(140, "radio calling-in point, two ways", join(ring(0, 0, 220, 40), arrow(0, -160, 0, 160, both=True)))
symbol(351, "deep water route direction", join(butt(40, (-40, -250), (-40, 100)), butt(40, (40, -250), (40, 100)),
                                              poly((-130, 100), (0, 270), (130, 100))))
symbol(352, "fairway, two ways", arrow(0, -250, 0, 250, open_head=True, both=True))
symbol(353, "fairway, one way", arrow(0, -250, 0, 250, open_head=True))
symbol(389, "recommended track, one way, filled head", arrow(0, -260, 0, 260, 45, 160))
symbol(390, "recommended track, two ways, open heads", arrow(0, -260, 0, 260, 45, 160, open_head=True, both=True))
symbol(391, "recommended track, one way, open head", arrow(0, -260, 0, 260, 45, 160, open_head=True))
symbol(392, "recommended track, two ways, filled heads", arrow(0, -260, 0, 260, 45, 160, both=True))
symbol(414, "traffic lane direction: broad arrow", outline(45, (-70, -260), (-70, 80), (-150, 80), (0, 260), (150, 80),
                                                           (70, 80), (70, -260)))
symbol(415, "two-way route: broad double arrow", outline(45, (0, -280), (-150, -110), (-70, -110), (-70, 110),
                                                         (-150, 110), (0, 280), (150, 110), (70, 110), (70, -110),
                                                         (150, -110)))
symbol(420, "roundabout: circular arrow", join(arc(0, 0, 180, 40, 330, 50), poly((110, 70), (220, 190), (260, 40))))
symbol(129, "direction of buoyage: arrow shaft", butt(60, (-250, 0), (130, 0)))
symbol(348, "direction of buoyage: left half of the head", poly((130, 0), (130, 130), (280, 0)))
symbol(356, "direction of buoyage: right half of the head", poly((130, 0), (130, -130), (280, 0)))
symbol(337, "clearing line mark", join(arrow(-250, 0, 200, 0, 40), butt(40, (-250, -100), (-250, 100))))
symbol(170, "berth number", join(ring(0, 0, 170, 45), butt(40, (-170, 0), (170, 0))))
symbol(173, "mooring dolphin", poly((0, -130), (-130, 0), (0, 130), (130, 0)))
symbol(174, "pile", disc(0, 0, 65))
symbol(175, "hulk", poly((-260, 0), (260, 0), (200, 120), (-200, 120)))
symbol(431, "hulk: its outline", outline(40, (-300, -30), (300, -30), (230, 160), (-230, 160)))
symbol(178, "gate", join(butt(W, (-200, -150), (-200, 150)), butt(W, (200, -150), (200, 150)), butt(45, (-200, 0), (200, 0))))
symbol(359, "lock gate", join(line(W, (-220, -180), (0, 0)), line(W, (-220, 180), (0, 0)), line(W, (220, -180), (20, 0)),
                              line(W, (220, 180), (20, 0))))
symbol(329, "bridge", join(arc(-250, 0, 130, -60, 60, 50), arc(250, 0, 130, 120, 240, 50)))
symbol(218, "vector over water", arrow(-250, 0, 250, 0, 40, 120, open_head=True))
symbol(423, "vector over ground", join(arrow(-250, 0, 250, 0, 40, 120, open_head=True), arrow(-250, -80, 150, -80, 30, 90,
                                                                                          open_head=True)))

# Navigation system marks: own ship, targets, tracks.
symbol(297, "AIS target: triangle", outline(40, (-110, -150), (0, 220), (110, -150)))
symbol(298, "AIS target with a one-minute mark", join(outline(40, (-110, -150), (0, 220), (110, -150)),
                                                      butt(35, (0, 220), (0, 330))))
symbol(299, "AIS target with six-minute marks", join(outline(40, (-110, -150), (0, 220), (110, -150)),
                                                     butt(35, (0, 220), (0, 330)), butt(30, (-60, 290), (60, 290))))
symbol(300, "AIS vessel: filled triangle", poly((-110, -150), (0, 220), (110, -150)))
symbol(301, "ARPA target with a one-minute mark", join(ring(0, 0, 110, 40), butt(35, (0, 110), (0, 260))))
symbol(302, "ARPA target with six-minute marks", join(ring(0, 0, 110, 40), butt(35, (0, 110), (0, 260)),
                                                      butt(30, (-60, 210), (60, 210))))
symbol(377, "own ship: double circle", join(ring(0, 0, 120, 35), ring(0, 0, 200, 35)))
symbol(378, "own ship: hull outline", outline(40, (0, 280), (-100, 120), (-100, -220), (100, -220), (100, 120)))
symbol(376, "own ship with six-minute marks", join(ring(0, 0, 120, 35), butt(35, (0, 120), (0, 300)),
                                                   butt(30, (-60, 220), (60, 220))))
symbol(379, "past track mark", join(butt(40, (-250, 0), (250, 0)), butt(40, (0, -90), (0, 90))))
symbol(380, "planned speed: chevron", line(50, (-160, -80), (0, 80), (160, -80)))
symbol(383, "planned position: square on a line", join(frame(-90, -90, 90, 90, 40), butt(35, (-260, 0), (-90, 0)),
                                                       butt(35, (90, 0), (260, 0))))
symbol(374, "north arrow", join(arrow(0, -250, 0, 250, 45, 140), letters("N", -120, 140, 35)))
symbol(340, "cursor", join(butt(35, (-250, 0), (-60, 0)), butt(35, (60, 0), (250, 0)), butt(35, (0, -250), (0, -60)),
                           butt(35, (0, 60), (0, 250))))
symbol(341, "cursor with a circle", join(ring(0, 0, 120, 35), butt(35, (-250, 0), (250, 0)), butt(35, (0, -250), (0, 250))))
symbol(354, "bearing line and range ring", join(ring(0, 0, 220, 35), butt(35, (0, 0), (180, 180))))
symbol(355, "event mark: a star", poly(*[(220 * (1 if i % 2 == 0 else 0.45) * math.cos(math.radians(90 + 36 * i)),
                                            220 * (1 if i % 2 == 0 else 0.45) * math.sin(math.radians(90 + 36 * i)))
                                           for i in range(10)]))
symbol(357, "bearing scale ticks", join(butt(35, (-250, 0), (250, 0)), *[butt(30, (x, 0), (x, 80)) for x in
                                                                         (-240, -120, 0, 120, 240)]))
symbol(333, "deleted object mark: X", join(line(W, (-180, -180), (180, 180)), line(W, (-180, 180), (180, -180))))
symbol(334, "identified object mark: tick", line(W, (-180, 0), (-60, -150), (200, 180)))
symbol(336, "check pattern", join(rect(-160, 0, 0, 160), rect(0, -160, 160, 0), frame(-160, -160, 160, 160, 30)))

# Magnetism.
symbol(369, "local magnetic anomaly: letter M", letters("M", -100, 200, 55))
symbol(370, "magnetic variation area: letters", letters("MV", -90, 180, 45))
symbol(371, "magnetic variation: compass needle", join(poly((0, 280), (-70, 0), (0, -280), (70, 0)), disc(0, 0, 30)))
symbol(115, "magnetic direction: arrow with a letter", join(arrow(0, -250, 0, 250, 45), letters("M", -60, 120, 30)))

# Soundings and scale.
symbol(250, "swept sounding: a bar under the figure", butt(40, (-200, -160), (200, -160)))
symbol(402, "sounding of low quality: brackets", join(arc(120, 0, 230, 150, 210, 40), arc(-120, 0, 230, -30, 30, 40)))
symbol(281, "sounding position: a small ring", ring(0, 0, 60, 30))
symbol(278, "scale bar: alternating blocks", join(rect(-250, -40, -150, 40), frame(-150, -40, -50, 40, 25),
                                                  rect(-50, -40, 50, 40), frame(50, -40, 150, 40, 25),
                                                  rect(150, -40, 250, 40)))
symbol(397, "scale bar: vertical ticks", join(butt(40, (0, -250), (0, 250)), *[butt(30, (0, y), (80, y))
                                                                              for y in (-250, -125, 0, 125, 250)]))
symbol(421, "units: fathoms", letters("FM", -90, 180, 45))
symbol(422, "units: metres", letters("MTR", -90, 160, 40))
