#!/usr/bin/env node
// Reads pictures with the zxing-wasm package under node and prints one JSON line per picture:
//   {"file": PATH, "symbols": [{"format": "QRCode", "bytes_hex": "...", "text": "..."}, ...]}
// (every valid symbol found; an empty list when none, "error" when the file could not be read); a symbol of
// a structured-append sequence also has "sequence": {"index", "size", "id"}.
//
// usage: node zxing-wasm-read.cjs MODULES_DIR FILE...    (MODULES_DIR: the folder npm installed into)
// Each picture is read once, with tryHarder, tryInvert and tryDownscale on; the WebAssembly module is
// loaded from the installed package, never from the network.
"use strict";

const fs = require("fs");
const path = require("path");
const { createRequire } = require("module");

async function main() {
    const [modulesDir, ...files] = process.argv.slice(2);
    if (!modulesDir) {
        process.stderr.write("usage: node zxing-wasm-read.cjs MODULES_DIR FILE...\n");
        process.exit(2);
    }
    const requireThere = createRequire(path.join(path.resolve(modulesDir), "package.json"));
    const zxing = requireThere("zxing-wasm/reader");
    const wasmFile = requireThere.resolve("zxing-wasm/reader/zxing_reader.wasm");
    await zxing.prepareZXingModule({
        overrides: { wasmBinary: fs.readFileSync(wasmFile) },
        fireImmediately: true,
    });
    const options = {
        formats: ["QRCode", "MicroQRCode"],
        tryHarder: true,
        tryInvert: true,
        tryDownscale: true,
        tryRotate: true,
        maxNumberOfSymbols: 255,
    };
    for (const file of files) {
        const record = { file, symbols: [] };
        try {
            const results = await zxing.readBarcodes(new Uint8Array(fs.readFileSync(file)), options);
            for (const r of results) {
                if (r.isValid) {
                    const symbol = {
                        format: r.format,
                        bytes_hex: Buffer.from(r.bytes).toString("hex"),
                        text: r.text,
                    };
                    if (r.sequenceSize > 1) {
                        // One symbol of a structured-append sequence: where it stands in which sequence.
                        symbol.sequence = { index: r.sequenceIndex, size: r.sequenceSize, id: String(r.sequenceId) };
                    }
                    record.symbols.push(symbol);
                }
            }
        } catch (e) {
            record.error = String(e && e.message ? e.message : e);
        }
        process.stdout.write(JSON.stringify(record) + "\n");
    }
}

main().catch((e) => {
    process.stderr.write(`zxing-wasm-read: ${e && e.stack ? e.stack : e}\n`);
    process.exit(1);
});
