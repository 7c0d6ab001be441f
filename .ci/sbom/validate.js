// node .ci/sbom/validate.js FILE...: fails unless every FILE is a CycloneDX 1.5 document that
// CycloneDX's own JSON schema, as its library ships it, accepts. Run `npm ci` in this folder first.
'use strict'
const fs = require('fs')
const { Validation } = require('@cyclonedx/cyclonedx-library')

// The format's version, as the library names it: the documents' own specVersion.
const version = '1.5'

async function main (files) {
  if (files.length === 0) throw new Error('usage: node .ci/sbom/validate.js FILE...')
  const validator = new Validation.JsonValidator(version)
  let failed = false
  for (const file of files) {
    const errors = await validator.validate(fs.readFileSync(file, 'utf8'))
    if (errors === null) continue
    console.error(`${file}: not valid CycloneDX ${version}:\n${JSON.stringify(errors, null, 2)}`)
    failed = true
  }
  if (failed) process.exit(1)
  console.log(`${files.length} SBOMs valid against CycloneDX ${version}'s JSON schema`)
}

main(process.argv.slice(2)).catch(error => { console.error(error); process.exit(1) })
