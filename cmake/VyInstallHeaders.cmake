# The headers a caller of the installed libraries needs: the C headers of
# the flat interface, and the C++ headers that declare what the version
# scripts export (core/VyX509Core.map, api/VyX509API.map) with every header
# they include. They keep their source folders below include/vyx509/, so
# that -I<includedir>/vyx509 alone resolves their own includes
# ("core/x509/x509_cert.h"). The rest of the tree's headers are the
# libraries' own and are not installed; the install test compiles each
# installed header alone and finds every exported class in them.
set(VY_PUBLIC_HEADERS
  api/csp/basic_csp.h api/csp/x509_csp.h
  api/db/connection_text.h api/db/db_descriptor.h api/db/db_filter.h api/db/filter_descriptors.h api/db/obj_fields.h
  api/db/obj_info.h
  api/devices/dev_storage.h api/devices/device_api.h api/devices/device_settings.h api/devices/media_kinds.h
  api/devices/storage_kinds.h
  api/flatapi/VyX509API.h api/flatapi/VyX509Codes.h api/flatapi/VyX509Devices.h api/flatapi/VyX509Services.h
  api/flatapi/VyX509Texts.h
  api/reqparams/req_param_maker.h
  core/asn1/asn1_base.h core/asn1/asn1_integer.h core/asn1/asn1_octet_string.h core/asn1/asn1_time.h
  core/asn1/asn1_uint64.h core/asn1/p12_crypto_pars.h core/asn1/p12_template_asn1.h
  core/cfg/xml_node_parser.h
  core/common/ca_result_codes.h core/common/cfg_macros.h core/common/fatal_abort.h core/common/hashed_text.h
  core/common/result_codes.h core/common/shared_texts.h
  core/container/keys_context.h core/container/keys_list.h core/container/obj_buffer.h
  core/container/p11_keys_context.h
  core/crl/crl_object.h core/crl/revoke_info.h core/crl/serial_index.h core/crl/x509_rev.h
  core/csp_contract/active_token.h core/csp_contract/counted_bytes.h core/csp_contract/csp_contract.h
  core/csp_contract/dev_storage.h core/csp_contract/media_records.h core/csp_contract/storage_device.h
  core/descr/edit_entry.h core/descr/edit_list.h core/descr/flag_sets.h core/descr/x509_entry.h
  core/engine_contract/velmar_engine_contract.h
  core/ext/ext_entry.h core/ext/token_info.h core/ext/x509v3_ext.h core/ext/x509v3_ext_list.h
  core/json/json_parser.h
  core/keys/dstu_asn1.h core/keys/dstu_domain_pars.h core/keys/evp_md.h core/keys/gen_params.h
  core/keys/private_evp_key.h
  core/names/name_list.h core/names/x509_name.h
  core/nskz/nskz_asn1.h core/nskz/nskz_pk7_lib.h core/nskz/nskz_pkcs7.h
  core/objects/class_table.h core/objects/object_routines.h core/objects/pki_base.h
  core/oid/national_objects.h core/oid/oid_table.h
  core/p12template/p12_template.h
  core/profiles/excluded_attrs.h core/profiles/owner_attrs.h core/profiles/profile_descriptor.h
  core/profiles/profile_list.h core/profiles/profile_xml.h
  core/requests/req_ctx.h core/requests/req_ctx_asn1.h core/requests/rev_req.h core/requests/signed_req.h
  core/requests/x509_req.h
  core/records/base_key.h core/records/dyn_buff.h core/records/identifier.h core/records/record_base.h
  core/records/sblock.h
  core/routines/shared_routines.h
  core/velmar_engine/digest.h core/velmar_engine/dstu_params_asn1.h core/velmar_engine/gost_mac.h core/velmar_engine/nid_predicates.h
  core/velmar_engine/ossl_binding.h
  core/x509/certs_chain.h core/x509/x509_cert.h core/x509/x509_html.h core/x509/x509_key_finder.h
  core/x509/x509_list.h
  core/xml/doc_file.h core/xml/doc_log.h core/xml/doc_text.h core/xml/xml_base_parser.h core/xml/xml_node.h
  core/xml/xml_writer.h
  core/xmlsign/xml_signer.h
  rtl/TCNSStringNode.h rtl/TCString.h rtl/TCStringList.h rtl/collections.h rtl/locks.h rtl/rtl_base.h rtl/secret.h
  rtl/streams.h rtl/timeutil.h
)

# Headers that moved in the source tree and keep their installed path, as
# "source=installed" (callers of the installed tree include them by that path).
set(VY_PUBLIC_HEADER_KEPT_PATHS
  core/asn1/p12_template_asn1.h=core/p12template/p12_template_asn1.h
  core/objects/object_routines.h=core/common/object_routines.h
  core/records/base_key.h=core/container/base_key.h
  core/records/dyn_buff.h=core/container/dyn_buff.h
  core/records/identifier.h=core/container/identifier.h
  core/records/record_base.h=core/container/record_base.h
  core/records/sblock.h=core/container/sblock.h
  core/routines/shared_routines.h=core/common/shared_routines.h
  core/engine_contract/velmar_engine_contract.h=core/velmar_engine/velmar_engine_contract.h
  core/ext/ext_entry.h=core/descr/ext_entry.h
  core/profiles/excluded_attrs.h=core/objects/attr_descriptors.h
)

# The C headers, also at the top of include/vyx509/ (#include <VyX509API.h>).
set(VY_C_HEADERS
  api/flatapi/VyX509API.h api/flatapi/VyX509Codes.h api/flatapi/VyX509Devices.h api/flatapi/VyX509Services.h api/flatapi/VyX509Texts.h
)
