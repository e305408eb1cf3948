// Makes the PSD files bench/measure_builds.py times, with ag-psd as another program would write
// them: shape layers (an ellipse path as the vector mask, a solid, gradient or pattern fill, a
// stroke, a density, a feather), pixel layers and vector masks over an opaque background.
//
//   node bench/measure_inputs.js OUT_DIR [AG_PSD_DIR]
//
// AG_PSD_DIR is where the ag-psd package is (default /tmp/agpsd/node_modules/ag-psd). Each
// layer stores the pixels another program would: a shape its drawing (the fill through its
// outline, its density and feather, the stroke over it) within the box of its outline, cut to
// the canvas, unless a set of files below says otherwise; a pixel layer its whole image. The drawing is a close approximation, not the
// engine's own; files written this way are what the engine has to take from other programs.
'use strict';
const fs = require('fs');
const path = require('path');

const outDir = process.argv[2];
if (!outDir) {
  console.error('usage: node measure_inputs.js OUT_DIR [AG_PSD_DIR]');
  process.exit(2);
}
const agPsd = require(process.argv[3] || '/tmp/agpsd/node_modules/ag-psd');
fs.mkdirSync(outDir, { recursive: true });

const kKappa = 0.5522847498307936;

// Paths
// =====

// The ellipse inscribed in (x, y, w, h) as four cubic quarters, clockwise from the top; each
// knot is [control before, anchor, control after].
function ellipseKnots(x, y, w, h) {
  const rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry, kx = rx * kKappa, ky = ry * kKappa;
  return [
    { linked: true, points: [cx - kx, y, cx, y, cx + kx, y] },
    { linked: true, points: [x + w, cy - ky, x + w, cy, x + w, cy + ky] },
    { linked: true, points: [cx + kx, y + h, cx, y + h, cx - kx, y + h] },
    { linked: true, points: [x, cy + ky, x, cy, x, cy - ky] },
  ];
}

// Signed distance from the ellipse's outline (negative inside), to first order.
function ellipseDistance(e, px, py) {
  const dx = (px - e.cx) / e.rx, dy = (py - e.cy) / e.ry;
  const f = Math.sqrt(dx * dx + dy * dy);
  if (f === 0) return -Math.min(e.rx, e.ry);
  const gx = dx / e.rx / f, gy = dy / e.ry / f;
  return (f - 1) / Math.sqrt(gx * gx + gy * gy);
}

function ellipseOf(x, y, w, h) {
  return { cx: x + w / 2, cy: y + h / 2, rx: w / 2, ry: h / 2 };
}

const clamp01 = (v) => (v < 0 ? 0 : v > 1 ? 1 : v);

// Layers
// ======

// A shape: layout = { name, x, y, w, h, fill: {type: 'color'|'gradient'|'pattern', ...},
// stroke (px, centred; 0 none), density (0..255, undefined none), feather (px), invert,
// compound ('subtract': a second ellipse subtracted from the first) }.
function shapeLayer(layout, canvas) {
  const { x, y, w, h } = layout;
  let paths, ellipses;
  if (layout.compound) {
    const part = Math.round(w * 2 / 3);
    paths = [
      { open: false, operation: 'combine', knots: ellipseKnots(x, y, part, h), fillRule: 'non-zero' },
      { open: false, operation: layout.compound, knots: ellipseKnots(x + w - part, y, part, h), fillRule: 'non-zero' },
    ];
    ellipses = [ellipseOf(x, y, part, h), ellipseOf(x + w - part, y, part, h)];
  } else {
    paths = [{ open: false, operation: 'combine', knots: ellipseKnots(x, y, w, h), fillRule: 'non-zero' }];
    ellipses = [ellipseOf(x, y, w, h)];
  }
  const layer = {
    name: layout.name,
    vectorMask: { paths, invert: !!layout.invert },
    vectorFill: vectorContent(layout.fill, layout),
  };
  if (layout.stroke > 0) {
    layer.vectorStroke = {
      strokeEnabled: true, fillEnabled: true, lineWidth: { units: 'Pixels', value: layout.stroke },
      lineDashOffset: { units: 'Points', value: 0 }, miterLimit: 100, lineCapType: 'butt', lineJoinType: 'miter',
      lineAlignment: 'center', scaleLock: false, strokeAdjust: false, lineDashSet: [], blendMode: 'normal',
      opacity: 1, content: { type: 'color', color: { r: 20, g: 20, b: 20 } }, resolution: 72,
    };
  }
  if (layout.density !== undefined || layout.feather) {
    layer.mask = {};
    if (layout.density !== undefined) layer.mask.vectorMaskDensity = layout.density / 255;
    if (layout.feather) layer.mask.vectorMaskFeather = layout.feather;
  }
  // The stored drawing, within the outline's box grown by the stroke and feather, on the canvas
  // (none with layout.noPixels: the reader has to draw the shape from its data).
  const reach = (layout.stroke || 0) / 2 + (layout.feather || 0) + 1;
  const left = Math.max(0, Math.floor(x - reach)), top = Math.max(0, Math.floor(y - reach));
  const right = Math.min(canvas.width, Math.ceil(x + w + reach)), bottom = Math.min(canvas.height, Math.ceil(y + h + reach));
  if (!layout.noPixels && right > left && bottom > top) {
    layer.left = left;
    layer.top = top;
    layer.imageData = drawShape(layout, ellipses, left, top, right - left, bottom - top);
  } else {
    layer.left = 0;
    layer.top = 0;
  }
  return layer;
}

function vectorContent(fill, layout) {
  if (fill.type === 'gradient') {
    return {
      type: 'solid', name: 'Custom', style: 'linear', angle: 0, scale: 100, align: true, reverse: false, dither: false,
      colorStops: [
        { color: fill.from, location: 0, midpoint: 50 },
        { color: fill.to, location: 1, midpoint: 50 },
      ],
      opacityStops: [{ opacity: 1, location: 0, midpoint: 50 }, { opacity: 1, location: 1, midpoint: 50 }],
    };
  }
  if (fill.type === 'pattern') return { type: 'pattern', name: 'Checks', id: kPatternId, align: true, linked: true };
  return { type: 'color', color: fill.color };
}

// The fill's colour at a canvas pixel.
function fillColor(fill, layout, px, py) {
  if (fill.type === 'gradient') {
    const t = clamp01((px - layout.x) / layout.w);
    return [0, 1, 2].map((i) => {
      const k = ['r', 'g', 'b'][i];
      return Math.round(fill.from[k] + (fill.to[k] - fill.from[k]) * t);
    });
  }
  if (fill.type === 'pattern') return patternPixel(px, py);
  return [fill.color.r, fill.color.g, fill.color.b];
}

function drawShape(layout, ellipses, left, top, width, height) {
  const data = new Uint8ClampedArray(width * height * 4);
  const density = layout.density === undefined ? 255 : layout.density;
  const soft = Math.max(1, layout.feather || 0);
  const halfStroke = (layout.stroke || 0) / 2;
  for (let row = 0; row < height; ++row) {
    const py = top + row + 0.5;
    for (let col = 0; col < width; ++col) {
      const px = left + col + 0.5;
      const d0 = ellipseDistance(ellipses[0], px, py);
      let cover = clamp01(0.5 - d0 / soft);
      let edge = d0;
      if (ellipses.length > 1) {
        const d1 = ellipseDistance(ellipses[1], px, py);
        cover *= 1 - clamp01(0.5 - d1 / soft);
        edge = Math.max(d0, -d1);
      }
      if (layout.invert) cover = 1 - cover;
      const mask = cover + (1 - cover) * (1 - density / 255);
      const stroke = halfStroke > 0 ? clamp01(halfStroke + 0.5 - Math.abs(edge)) : 0;
      const color = fillColor(layout.fill, layout, left + col, top + row);
      const alpha = stroke + mask * (1 - stroke);
      const i = (row * width + col) * 4;
      if (alpha > 0) {
        for (let c = 0; c < 3; ++c) data[i + c] = (20 * stroke + color[c] * mask * (1 - stroke)) / alpha;
      }
      data[i + 3] = Math.round(alpha * 255);
    }
  }
  return { width, height, data };
}

// An opaque image with some texture, as a photo placed in a document.
function photo(width, height, seed) {
  const data = new Uint8ClampedArray(width * height * 4);
  let noise = seed >>> 0;
  for (let row = 0; row < height; ++row) {
    for (let col = 0; col < width; ++col) {
      noise = (Math.imul(noise, 1664525) + 1013904223) >>> 0;
      const i = (row * width + col) * 4;
      data[i] = (col * 255) / width + (noise >>> 29);
      data[i + 1] = (row * 255) / height + ((noise >>> 26) & 7);
      data[i + 2] = 128 + 60 * Math.sin((col + row) / 37) + ((noise >>> 22) & 15);
      data[i + 3] = 255;
    }
  }
  return { width, height, data };
}

function pixelLayer(name, x, y, w, h, seed) {
  return { name, left: x, top: y, imageData: photo(w, h, seed) };
}

// A pixel layer with an elliptic vector mask inscribed in it (no fill: not a shape).
function maskedPixelLayer(name, x, y, w, h, seed) {
  const layer = pixelLayer(name, x, y, w, h, seed);
  layer.vectorMask = { paths: [{ open: false, operation: 'combine', knots: ellipseKnots(x, y, w, h), fillRule: 'non-zero' }] };
  return layer;
}

// An opaque background: a vertical gradient (constant rows, so the file stays small).
function background(width, height) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let row = 0; row < height; ++row) {
    const v = 200 + Math.round((row * 50) / height);
    for (let col = 0; col < width; ++col) {
      const i = (row * width + col) * 4;
      data[i] = v;
      data[i + 1] = v;
      data[i + 2] = 255;
      data[i + 3] = 255;
    }
  }
  return { width, height, data };
}

// The pattern of pattern fills: 32 x 32 checks.
const kPatternId = 'b6f2c2d3-0b4e-4f6e-9d55-1f0f3a6c7e21';
function patternPixel(px, py) {
  return ((px >> 4) + (py >> 4)) & 1 ? [230, 120, 30] : [40, 90, 200];
}
function patternInfo() {
  const data = new Uint8Array(32 * 32 * 4);
  for (let y = 0; y < 32; ++y) {
    for (let x = 0; x < 32; ++x) {
      const [r, g, b] = patternPixel(x, y);
      data.set([r, g, b, 255], (y * 32 + x) * 4);
    }
  }
  // ag-psd's x and y are the two sides the pattern record starts with (height, then width).
  return { name: 'Checks', id: kPatternId, x: 32, y: 32, bounds: { x: 0, y: 0, w: 32, h: 32 }, data };
}

function writeFile(name, width, height, layers, extra, composite) {
  const bg = background(width, height);
  const psd = Object.assign({ width, height, imageData: composite || bg, children: [{ name: 'Background', imageData: bg }, ...layers] }, extra || {});
  const buffer = agPsd.writePsdBuffer(psd, { generateThumbnail: false, noBackground: false });
  fs.writeFileSync(path.join(outDir, name), buffer);
  console.log(`${name}: ${width} x ${height}, ${layers.length + 1} layers, ${buffer.length} bytes`);
}

const red = { r: 220, g: 40, b: 40 }, green = { r: 40, g: 170, b: 60 }, blue = { r: 40, g: 80, b: 210 };
const colors = [red, green, blue, { r: 230, g: 190, b: 30 }, { r: 150, g: 60, b: 190 }, { r: 30, g: 180, b: 180 }];

// The reproducer of a written file that does not open again
// =========================================================
// Six 1200 x 900 stroked ellipses of density 128 on 6000 x 4000: inside at (800, 600); 150 px
// inside the right edge (its left side there); 150 px past the left edge; 150 px past the top
// edge; 150 px inside the bottom edge (its top there); parked at x = 6500. The half-size copy
// has the same layout scaled by half.
function reproducerShapes(scale) {
  const places = [
    ['inside', 800, 600], ['right', 6000 - 150, 1500], ['left', -150, 1500],
    ['top', 2500, -150], ['bottom', 2500, 4000 - 150], ['parked', 6500, 1500],
  ];
  return places.map(([name, x, y], i) => ({
    name, x: x * scale, y: y * scale, w: 1200 * scale, h: 900 * scale, fill: { type: 'color', color: colors[i] },
    stroke: 6 * scale, density: 128,
  }));
}
for (const [file, scale] of [['repro1-6000.psd', 1], ['repro1-3000.psd', 0.5]]) {
  const canvas = { width: 6000 * scale, height: 4000 * scale };
  writeFile(file, canvas.width, canvas.height, reproducerShapes(scale).map((s) => shapeLayer(s, canvas)));
}

// The reproducer of commands that leave a document that cannot be saved openably
// ================================================================================
// 6000 x 4000: a density-128 shape, a stroked shape of density 200 feathered by 12 px and nine
// photos (the session adds a placed image and three texts: 16 layers).
{
  const canvas = { width: 6000, height: 4000 };
  const layers = [];
  for (let i = 0; i < 9; ++i) {
    layers.push(pixelLayer(`photo ${i + 1}`, 200 + (i % 3) * 1900, 200 + Math.floor(i / 3) * 1250, 1600, 1100, i + 1));
  }
  layers.push(shapeLayer({ name: 'density', x: 1000, y: 800, w: 1800, h: 1300, fill: { type: 'color', color: red }, density: 128 }, canvas));
  layers.push(shapeLayer({
    name: 'feathered', x: 3200, y: 1900, w: 1500, h: 1100, fill: { type: 'color', color: blue }, stroke: 10,
    density: 200, feather: 12,
  }, canvas));
  writeFile('repro2-base.psd', 6000, 4000, layers);
}

// Drags: one file a kind, five layers of it
// =========================================
// On 6000 x 4000, a 1200 x 900 layer of the kind at each of five places: "off", wholly left of
// the canvas (to be dragged in, 30 px a move); "left", "top", "right", "bottom", two thirds
// past that edge (to be dragged towards the canvas across it, 3 px a move). Shapes store no
// pixels, so that every reader draws them (a session saves and reopens them to drag the
// engine's own drawing). The drawing of a density or inverted shape covers the canvas: its five
// layers are split over two files ("-a": off, left, top; "-b": right, bottom) to keep each
// within what a file may hold once the engine has drawn them.
const kDragPlaces = [['off', -2400, 1500], ['left', -800, 300], ['top', 2400, -600], ['right', 5600, 2200], ['bottom', 4200, 3700]];
const kDragKinds = {
  pixel: null,
  vmask: null,
  shape: {},
  stroked: { stroke: 6 },
  compound: { compound: 'subtract' },
  gradient: { fill: { type: 'gradient', from: red, to: blue } },
  pattern: { fill: { type: 'pattern' } },
  density: { density: 128 },
  feather: { feather: 8 },
  density_feather: { density: 128, feather: 8 },
  inverted: { invert: true },
};
for (const [kind, options] of Object.entries(kDragKinds)) {
  const canvas = { width: 6000, height: 4000 };
  const layers = kDragPlaces.map(([name, x, y], i) => {
    if (kind === 'pixel') return pixelLayer(name, x, y, 1200, 900, i + 11);
    if (kind === 'vmask') return maskedPixelLayer(name, x, y, 1200, 900, i + 11);
    const layout = { name, x, y, w: 1200, h: 900, fill: { type: 'color', color: colors[i] }, noPixels: true };
    return shapeLayer(Object.assign(layout, options), canvas);
  });
  const extra = kind === 'pattern' ? { patterns: [patternInfo()] } : undefined;
  if (options && (options.density !== undefined || options.invert)) {
    writeFile(`drag-${kind}-a.psd`, 6000, 4000, layers.slice(0, 3), extra);
    writeFile(`drag-${kind}-b.psd`, 6000, 4000, layers.slice(3), extra);
  } else {
    writeFile(`drag-${kind}.psd`, 6000, 4000, layers, extra);
  }
}

// Merge down, thumbnails, rasterize
// =================================
// A stroked shape over a photo, stored with its drawing as another program stores it; 20
// shapes of five kinds without stored pixels (the session has the engine draw and save them);
// a stroked shape parked beside the canvas, at x = 6500.
{
  const canvas = { width: 4000, height: 3000 };
  writeFile('merge-stroked.psd', 4000, 3000, [
    pixelLayer('under', 1000, 700, 1600, 1200, 7),
    shapeLayer({ name: 'stroked', x: 1400, y: 1000, w: 1200, h: 900, fill: { type: 'color', color: green }, stroke: 8 }, canvas),
  ]);
  const shapes = [];
  const variants = [{}, { stroke: 6 }, { compound: 'subtract' }, { fill: { type: 'gradient', from: red, to: blue } }, { stroke: 12, feather: 4 }];
  for (let i = 0; i < 20; ++i) {
    const layout = Object.assign({
      name: `shape ${String(i + 1).padStart(2, '0')}`, x: 100 + (i % 5) * 780, y: 100 + Math.floor(i / 5) * 720, w: 640, h: 560,
      fill: { type: 'color', color: colors[i % colors.length] }, noPixels: true,
    }, variants[i % variants.length]);
    shapes.push(shapeLayer(layout, canvas));
  }
  writeFile('thumbs-20.psd', 4000, 3000, shapes);
  writeFile('parked.psd', 6000, 4000, [
    shapeLayer({ name: 'parked', x: 6500, y: 1500, w: 1200, h: 900, fill: { type: 'color', color: red }, stroke: 6 }, { width: 6000, height: 4000 }),
  ]);
}

// Large feathers at densities below 255
// =====================================
// Three 1200 x 900 ellipses on 6000 x 4000, their vector masks feathered 1000 px at density 128
// (what lies beyond each outline is half covered, so each drawing reaches the whole canvas); the
// same at density 255, and with a 2 px feather, to compare with.
for (const [file, density, feather] of [['feather-three-6000-d128-f1000.psd', 128, 1000],
  ['feather-three-6000-d255-f1000.psd', 255, 1000], ['feather-three-6000-d128-f2.psd', 128, 2]]) {
  const canvas = { width: 6000, height: 4000 };
  const places = [['one', 800, 600], ['two', 2600, 1500], ['three', 4200, 2600]];
  writeFile(file, canvas.width, canvas.height, places.map(([name, x, y], i) => shapeLayer({
    name, x, y, w: 1200, h: 900, fill: { type: 'color', color: colors[i] }, density, feather,
  }, canvas)));
}

// A 32-bit document of 24 megapixels
// ===================================
// 6000 x 4000 at 32 bits a channel (ag-psd turns the 8-bit pixels given into linear floats): a
// background of smooth rows and three opaque photos over it, the merged image made from them
// (stored raw, as Photoshop stores a 32-bit merged image: the file stays within what the
// engine reads, 512 MB).
{
  const width = 6000, height = 4000;
  const base = background(width, height);
  const merged = { width, height, data: new Uint8ClampedArray(base.data) };
  const layers = [[200, 300, 2400, 1600], [3000, 600, 2600, 1800], [1500, 2300, 3200, 1500]].map(([x, y, w, h], i) => {
    const layer = pixelLayer(`photo ${i + 1}`, x, y, w, h, i + 41);
    for (let row = 0; row < h; ++row) {
      merged.data.set(layer.imageData.data.subarray(row * w * 4, (row + 1) * w * 4), ((y + row) * width + x) * 4);
    }
    return layer;
  });
  const psd = { width, height, bitsPerChannel: 32, imageData: merged, children: [{ name: 'Background', imageData: base }, ...layers] };
  const buffer = agPsd.writePsdBuffer(psd, { generateThumbnail: false, noBackground: false });
  fs.writeFileSync(path.join(outDir, 'depth32-6000.psd'), buffer);
  console.log(`depth32-6000.psd: ${width} x ${height}, 32 bits a channel, ${layers.length + 1} layers, ${buffer.length} bytes`);
}
