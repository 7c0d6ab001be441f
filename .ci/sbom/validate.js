// node .ci/sbom/validate.js FILE...: fails unless every FILE is a CycloneDX 1.5 document that
// CycloneDX's own JSON schema, as its library ships it, accepts. Run `npm ci` in this folder first.
'use strict'
const fs = require('fs')
const { Spec, Validation } = require('@cyclonedx/cyclonedx-library')

async function main (files) {
  if (files.length === 0) throw new Error('usage: node .ci/sbom/validate.js FILE...')
  const validator = new Validation.JsonValidator(Spec.Version.v1dot5)
  let failed = false
  for (const file of files) {
    const errors = await validator.validate(fs.readFileSync(file, 'utf8'))
    if (errors === null) continue
    console.error(`${file}: not valid CycloneDX 1.5:\n${JSON.stringify(errors, null, 2)}`)
    failed = true
  }
  if (failed) process.exit(1)
  console.log(`${files.length} SBOMs valid against CycloneDX 1.5's JSON schema`)
}

main(process.argv.slice(2)).catch(error => { console.error(error); process.exit(1) })
