// Reads file paths from standard input, one a line, and prints for each
// "ok" or "error<TAB>message" as node's module parser judges the file's
// text: the verdict of `node --check` on a .mjs file, in one process.
// Run with: node --experimental-vm-modules --no-warnings node_module_check.mjs
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const paths = readFileSync(0, 'utf8').split('\n').filter(Boolean);
const out = [];
for (const path of paths) {
  try {
    new vm.SourceTextModule(readFileSync(path, 'utf8'), { identifier: path });
    out.push('ok');
  } catch (error) {
    out.push('error\t' + String(error && error.message).replace(/\s+/g, ' '));
  }
}
process.stdout.write(out.join('\n') + '\n');
