// The silk stand-ins of the voice tests: command-line tools with the interface of the host installation's
// silk_v3_decoder and silk_v3_encoder, doing the work with a real silk codec (the npm package silk-wasm).
//
//   silk_v3_decoder <silk in> <pcm out> [-Fs_API <Hz>] [-quiet]
//       decodes a silk file, with or without the leading 0x02 byte of the chat service's form, into 16-bit
//       little-endian mono PCM at the given rate (24000 by default)
//   silk_v3_encoder <pcm in> <silk out> [-Fs_API <Hz>] [-tencent] [-quiet]
//       encodes 16-bit little-endian mono PCM at the given rate (24000 by default) into silk; with -tencent the
//       file starts with the 0x02 byte the chat service expects, without it the file starts with "#!SILK_V3"
//
// A setting the stand-in does not know is an error, so a wrong command line cannot pass unnoticed. On any error the
// tool writes a line to standard error, writes no output file and ends with exit code 1.
'use strict';

const fs = require('fs');
const path = require('path');
const silk = require('silk-wasm');

const kHeader = Buffer.from('#!SILK_V3', 'latin1');
const kRates = new Set([8000, 12000, 16000, 24000, 32000, 44100, 48000]);

function fail(tool, message) {
  process.stderr.write(`${tool}: ${message}\n`);
  process.exit(1);
}

function parseSettings(tool, words, known) {
  const settings = { rate: 24000, tencent: false };
  for (let k = 0; k < words.length; ++k) {
    const word = words[k];
    if (word === '-Fs_API') {
      const rate = Number(words[++k]);
      if (!kRates.has(rate)) fail(tool, `unsupported sample rate ${words[k]}`);
      settings.rate = rate;
    } else if (word === '-tencent' && known.includes('-tencent')) {
      settings.tencent = true;
    } else if (word !== '-quiet') {
      fail(tool, `unknown setting ${JSON.stringify(word)}`);
    }
  }
  return settings;
}

async function decode(tool, args) {
  if (args.length < 2) fail(tool, 'usage: silk_v3_decoder <silk in> <pcm out> [-Fs_API <Hz>] [-quiet]');
  const settings = parseSettings(tool, args.slice(2), []);
  let input = fs.readFileSync(args[0]);
  // The codec reads the chat service's form; a plain silk file lacks its leading 0x02.
  if (input.subarray(0, kHeader.length).equals(kHeader)) input = Buffer.concat([Buffer.from([2]), input]);
  if (!(input[0] === 2 && input.subarray(1, 1 + kHeader.length).equals(kHeader))) fail(tool, 'not a silk file');
  const result = await silk.decode(input, settings.rate);
  fs.writeFileSync(args[1], result.data);
}

async function encode(tool, args) {
  if (args.length < 2) fail(tool, 'usage: silk_v3_encoder <pcm in> <silk out> [-Fs_API <Hz>] [-tencent] [-quiet]');
  const settings = parseSettings(tool, args.slice(2), ['-tencent']);
  const input = fs.readFileSync(args[0]);
  if (input.length === 0) fail(tool, 'empty input');
  const result = await silk.encode(input, settings.rate);
  // The codec writes the chat service's form, which starts with 0x02.
  const data = Buffer.from(result.data);
  fs.writeFileSync(args[1], settings.tencent ? data : data.subarray(1));
}

function main(role) {
  const tool = path.basename(process.argv[1] || role);
  const args = process.argv.slice(2);
  const work = role === 'decoder' ? decode(tool, args) : encode(tool, args);
  work.catch((error) => fail(tool, error && error.message ? error.message : String(error)));
}

module.exports = { main };
