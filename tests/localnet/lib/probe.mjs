// Runs one of velkor's C++ client probes against a stand-in node started by the caller.
import { execFile } from 'node:child_process';

//! Runs the probe at path `probe` with `node.url` as its argument, echoes what it prints, then
//! awaits `check(stdout, node)`; stops the node with `stop(node)` however that ends. A probe that
//! exits non-zero fails the run; one that hangs is ended by CTest's TIMEOUT.
export async function runProbe(probe, node, stop, check) {
  try {
    const output = await new Promise((resolve, reject) => {
      execFile(probe, [node.url], (error, stdout, stderr) => {
        process.stdout.write(stdout);
        process.stderr.write(stderr);
        if (error) reject(new Error(`probe failed: ${error.message}`));
        else resolve(stdout);
      });
    });
    await check(output, node);
  } finally {
    await stop(node);
  }
}
