// Writes src/kit/icon_documents.cpp: the 48 icon documents the setup program
// carries and the icon set's licence text, made from the lucide-static
// package pinned in package.json.
//
//   npm install --prefix tools/icons
//   node tools/icons/generate.mjs           # rewrite the generated source
//   node tools/icons/generate.mjs --check   # fail if it is out of date
//
// Every shape becomes one path of absolute M, L, C and Z commands (arcs turned
// into cubic curves by svgpath), scaled from Lucide's 24-unit grid to the
// icon's own grid and rounded to two decimals. The layout of each document is
// fixed byte for byte: CR LF line ends, no line end after the last line.

import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const svgpath = require('svgpath');

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const lucideDir = join(here, 'node_modules', 'lucide-static');
const output = join(root, 'src', 'kit', 'icon_documents.cpp');

// In Icon order (ascending byte order of the names).
const NAMES = [
  'activity', 'arrow-left', 'check', 'chevron-down', 'chevron-right', 'chevron-up',
  'circle-check', 'clock', 'copy', 'cpu', 'crown', 'download', 'ellipsis', 'eye',
  'globe', 'headphone-off', 'headphones', 'house', 'info', 'laptop', 'loader-circle',
  'lock', 'log-out', 'mic', 'mic-off', 'monitor', 'package', 'pencil', 'play', 'plus',
  'refresh-cw', 'search', 'send', 'settings', 'signal', 'signal-low', 'signal-medium',
  'ticket', 'trash-2', 'triangle-alert', 'user-plus', 'user-round', 'user-x', 'users',
  'volume-2', 'volume-x', 'wifi-off', 'x',
];

// The numbers are written exactly as these texts stand.
const GRIDS = {
  20: { origin: '0.835', translate: '0.83', stroke: '1.67' },
  24: { origin: '1.000', translate: '1', stroke: '2' },
  32: { origin: '1.335', translate: '1.33', stroke: '2.67' },
};
const GRID_OF = {
  'user-plus': 24, users: 24,
  'refresh-cw': 32, 'volume-2': 32,
};
// These documents keep their drawing in one further, attribute-less group.
const NESTED = new Set(['crown', 'laptop', 'package', 'pencil', 'send', 'ticket', 'volume-2', 'volume-x']);

const LICENSE_HEADING_PREFIX = 'Значки — Lucide (';
const LICENSE_HEADING_SUFFIX = '), лицензия ISC:';

function fail(message) {
  console.error(`generate.mjs: ${message}`);
  process.exit(1);
}

function parseAttributes(text, where) {
  const attributes = {};
  const re = /\s*([a-zA-Z][a-zA-Z0-9-]*)="([^"]*)"/gy;
  let m;
  let end = 0;
  while ((m = re.exec(text)) !== null) {
    attributes[m[1]] = m[2];
    end = re.lastIndex;
  }
  if (text.slice(end).trim() !== '') fail(`${where}: cannot read attributes "${text.slice(end)}"`);
  return attributes;
}

// The shapes of one Lucide document, in order, as {tag, attributes}.
function readShapes(name) {
  const text = readFileSync(join(lucideDir, 'icons', `${name}.svg`), 'utf8');
  const svg = /<svg\b([^>]*)>([\s\S]*)<\/svg>/.exec(text);
  if (!svg) fail(`${name}: no svg element`);
  const rootAttributes = parseAttributes(svg[1], name);
  if (rootAttributes.viewBox !== '0 0 24 24') fail(`${name}: unexpected viewBox ${rootAttributes.viewBox}`);
  const shapes = [];
  const re = /<([a-z]+)\b([^>]*?)\/>/g;
  let rest = svg[2];
  let m;
  while ((m = re.exec(svg[2])) !== null) {
    shapes.push({ tag: m[1], attributes: parseAttributes(m[2], `${name} <${m[1]}>`) });
  }
  rest = rest.replace(re, '').trim();
  if (rest !== '') fail(`${name}: unexpected content "${rest}"`);
  if (shapes.length === 0) fail(`${name}: no shapes`);
  return shapes;
}

function num(attributes, key, fallback) {
  const v = attributes[key];
  if (v === undefined) {
    if (fallback === undefined) fail(`missing attribute ${key}`);
    return fallback;
  }
  const n = Number(v);
  if (!Number.isFinite(n)) fail(`bad number ${key}="${v}"`);
  return n;
}

// SVG's own equivalent path of each basic shape.
function shapeToPathData({ tag, attributes: a }) {
  switch (tag) {
    case 'path':
      return a.d;
    case 'line':
      return `M${num(a, 'x1', 0)} ${num(a, 'y1', 0)} L${num(a, 'x2', 0)} ${num(a, 'y2', 0)}`;
    case 'polyline':
    case 'polygon': {
      const pts = (a.points || '').trim().split(/[\s,]+/).map(Number);
      if (pts.length < 4 || pts.length % 2 !== 0 || pts.some((v) => !Number.isFinite(v))) fail(`bad points "${a.points}"`);
      let d = `M${pts[0]} ${pts[1]}`;
      for (let i = 2; i < pts.length; i += 2) d += ` L${pts[i]} ${pts[i + 1]}`;
      return tag === 'polygon' ? `${d} Z` : d;
    }
    case 'circle':
    case 'ellipse': {
      const cx = num(a, 'cx', 0);
      const cy = num(a, 'cy', 0);
      const rx = tag === 'circle' ? num(a, 'r') : num(a, 'rx');
      const ry = tag === 'circle' ? rx : num(a, 'ry');
      return `M${cx + rx} ${cy} A${rx} ${ry} 0 0 1 ${cx} ${cy + ry} A${rx} ${ry} 0 0 1 ${cx - rx} ${cy}`
        + ` A${rx} ${ry} 0 0 1 ${cx} ${cy - ry} A${rx} ${ry} 0 0 1 ${cx + rx} ${cy} Z`;
    }
    case 'rect': {
      const x = num(a, 'x', 0);
      const y = num(a, 'y', 0);
      const w = num(a, 'width');
      const h = num(a, 'height');
      let rx = a.rx !== undefined ? num(a, 'rx') : undefined;
      let ry = a.ry !== undefined ? num(a, 'ry') : undefined;
      if (rx === undefined) rx = ry ?? 0;
      if (ry === undefined) ry = rx;
      rx = Math.min(rx, w / 2);
      ry = Math.min(ry, h / 2);
      if (rx === 0 || ry === 0) return `M${x} ${y} H${x + w} V${y + h} H${x} Z`;
      return `M${x + rx} ${y} H${x + w - rx} A${rx} ${ry} 0 0 1 ${x + w} ${y + ry}`
        + ` V${y + h - ry} A${rx} ${ry} 0 0 1 ${x + w - rx} ${y + h}`
        + ` H${x + rx} A${rx} ${ry} 0 0 1 ${x} ${y + h - ry}`
        + ` V${y + ry} A${rx} ${ry} 0 0 1 ${x + rx} ${y} Z`;
    }
    default:
      fail(`unsupported element <${tag}>`);
  }
}

function formatNumber(v) {
  const r = Math.round(v * 100) / 100;
  if (Object.is(r, -0) || r === 0) return '0';
  const s = String(r);
  if (/e/i.test(s)) fail(`number out of range ${v}`);
  return s;
}

// Absolute M, L, C and Z only; H and V written as L from the current point.
function convertPath(d, scale) {
  const p = svgpath(d).abs().unarc().unshort().scale(scale).round(2);
  if (p.err) fail(`path "${d}": ${p.err}`);
  const out = [];
  let cx = 0;
  let cy = 0;
  let sx = 0;
  let sy = 0;
  const pt = (x, y) => `${formatNumber(x)} ${formatNumber(y)}`;
  for (const s of p.segments) {
    switch (s[0]) {
      case 'M':
        [cx, cy] = [s[1], s[2]];
        [sx, sy] = [cx, cy];
        out.push(`M${pt(cx, cy)}`);
        break;
      case 'L':
        [cx, cy] = [s[1], s[2]];
        out.push(`L${pt(cx, cy)}`);
        break;
      case 'H':
        cx = s[1];
        out.push(`L${pt(cx, cy)}`);
        break;
      case 'V':
        cy = s[1];
        out.push(`L${pt(cx, cy)}`);
        break;
      case 'C':
        out.push(`C${pt(s[1], s[2])} ${pt(s[3], s[4])} ${pt(s[5], s[6])}`);
        [cx, cy] = [s[5], s[6]];
        break;
      case 'Z':
      case 'z':
        out.push('Z');
        [cx, cy] = [sx, sy];
        break;
      default:
        fail(`path "${d}": command ${s[0]} left after conversion`);
    }
  }
  return out.join(' ');
}

function makeDocument(name) {
  const w = GRID_OF[name] ?? 20;
  const grid = GRIDS[w];
  const nested = NESTED.has(name);
  const indent = nested ? '      ' : '    ';
  const lines = [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${w}" viewBox="${grid.origin} ${grid.origin} ${w} ${w}">`,
    `  <g transform="translate(${grid.translate} ${grid.translate})">`,
  ];
  if (nested) lines.push('    <g>');
  for (const shape of readShapes(name)) {
    const d = convertPath(shapeToPathData(shape), w / 24);
    lines.push(`${indent}<path d="${d}" fill="none" stroke="#000000" stroke-width="${grid.stroke}" stroke-linecap="round" stroke-linejoin="round"/>`);
  }
  if (nested) lines.push('    </g>');
  lines.push('  </g>', '</svg>');
  return lines.join('\r\n');
}

function makeLicense(pkg) {
  const text = readFileSync(join(lucideDir, 'LICENSE'), 'utf8').replace(/\r\n/g, '\n').replace(/\n+$/, '');
  if (!text.startsWith('ISC License\n')) fail('LICENSE is not the ISC licence');
  const lines = [`${LICENSE_HEADING_PREFIX}${pkg.homepage}${LICENSE_HEADING_SUFFIX}`, '', ...text.split('\n')];
  return lines.map((l) => `${l}\r\n`).join('');
}

// One C++ string literal per line of the text, each ending where a line ends.
function cppLiteral(text, indent) {
  const parts = text.split(/(?<=\r\n)/);
  return parts.map((part) => {
    let s = '';
    for (const ch of part) {
      if (ch === '\\') s += '\\\\';
      else if (ch === '"') s += '\\"';
      else if (ch === '\r') s += '\\r';
      else if (ch === '\n') s += '\\n';
      else s += ch;
    }
    return `${indent}"${s}"`;
  }).join('\n');
}

const pkg = JSON.parse(readFileSync(join(lucideDir, 'package.json'), 'utf8'));
let cpp = `// Generated by tools/icons/generate.mjs from lucide-static ${pkg.version} (ISC licence).\n`
  + '// Do not edit: change the generator and run it again.\n\n'
  + '#include "kit/icon_documents.h"\n\n'
  + 'namespace velmora::kit::detail {\n\n'
  + `const std::string_view kLucideVersion = "${pkg.version}";\n\n`
  + 'const std::string_view kIconLicenseText =\n'
  + `${cppLiteral(makeLicense(pkg), '    ')};\n\n`
  + `const std::array<std::string_view, ${NAMES.length}> kIconDocuments = {\n`;
for (const name of NAMES) {
  cpp += `    // ${name}\n${cppLiteral(makeDocument(name), '    ')},\n`;
}
cpp += '};\n\n} // namespace velmora::kit::detail\n';

if (process.argv.includes('--check')) {
  let current = '';
  try { current = readFileSync(output, 'utf8'); } catch { /* missing counts as stale */ }
  if (current !== cpp) fail(`${output} is out of date; run node tools/icons/generate.mjs`);
  console.log(`${output} is up to date (lucide-static ${pkg.version})`);
} else {
  writeFileSync(output, cpp);
  console.log(`wrote ${output} (lucide-static ${pkg.version}, ${NAMES.length} icons)`);
}
