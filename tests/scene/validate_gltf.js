// Runs the Khronos glTF validator on each file named and prints one line
// of JSON per file: {"file", "errors", "warnings", "infos", "hints",
// "messages": [{"code", "severity", "pointer", "message"}]}.
// usage: node validate_gltf.js MODULES_FOLDER FILE...
// Exit status 3 when the validator package is not in MODULES_FOLDER.
'use strict';
const fs = require('fs');
const path = require('path');

let validator;
try {
    validator = require(path.resolve(process.argv[2], 'gltf-validator'));
} catch (e) {
    process.stderr.write('gltf-validator is not installed in ' + process.argv[2] + '\n');
    process.exit(3);
}

async function validate(file) {
    const options = {
        uri: path.basename(file),
        maxIssues: 200,
        externalResourceFunction: (uri) =>
            fs.promises.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))).then(
                (data) => new Uint8Array(data)),
    };
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), options);
    const issues = report.issues;
    return {
        file,
        errors: issues.numErrors,
        warnings: issues.numWarnings,
        infos: issues.numInfos,
        hints: issues.numHints,
        messages: issues.messages.map((m) => ({code: m.code, severity: m.severity, pointer: m.pointer || '',
                                               message: m.message})),
    };
}

(async () => {
    for (const file of process.argv.slice(3)) {
        try {
            process.stdout.write(JSON.stringify(await validate(file)) + '\n');
        } catch (e) {
            process.stdout.write(JSON.stringify({file, errors: 1, warnings: 0, infos: 0, hints: 0,
                                                 messages: [{code: 'NOT_VALIDATED', severity: 0, pointer: '',
                                                             message: String(e)}]}) + '\n');
        }
    }
})();
